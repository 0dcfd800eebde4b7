// The pins of one host frame for every channel, as the host passes them to Process: sample
// arrays, the pin records that hold their addresses, and the arrays of references to the
// records. The outputs end with the two diagnostic pins, which block processing leaves alone.
#pragma once

#include <vector>

#include "host/abi.h"

struct HostFrame {
  HostFrame(int channels, int frame, double outputFill = 0.0)
      : in(channels, std::vector<double>(frame, 0.0)),
        out(channels, std::vector<double>(frame, outputFill)),
        inRecords(channels),
        outRecords(channels + 2) {
    for (int c = 0; c < channels; ++c) {
      inRecords[c].samples = in[c].data();
      outRecords[c].samples = out[c].data();
      inPointers.push_back(&inRecords[c]);
    }
    for (PinBuffer& record : outRecords) outPointers.push_back(&record);
  }
  std::vector<std::vector<double>> in, out;
  std::vector<PinBuffer> inRecords, outRecords;
  std::vector<PinBuffer*> inPointers, outPointers;
};
