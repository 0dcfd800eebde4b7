// The fuzzer's own host: it answers the effect's callbacks from the fuzz input and checks that
// every record the effect hands over can be read (and every load destination written) for its
// whole size, so that AddressSanitizer sees a record that is too short or already gone.
//
// One FuzzHost serves one effect during one input; the callback finds it through a global,
// as the fuzzer runs one input at a time on one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "host/abi.h"

// How HOST_LOAD_BLOCK is answered during one LoadState.
enum class LoadSource {
  kSaved,      // the blocks of the last SaveState, in order, perhaps with one field changed
  kFuzzBytes,  // each block from the fuzz input, of any length up to the size asked for
  kNothing,    // every destination left untouched
};

struct FuzzHost {
  FuzzInput* data = nullptr;

  // What the host reports.
  int32_t frameSize = 1024;
  int32_t sampleRate = 48000;
  int32_t sampleType = 1;

  // What the host learned from the effect.
  int32_t channelCount = 2;                    // from HOST_SET_INPUTS
  int32_t control0ValueSize = 4;               // from HOST_UPDATE_CONTROL UPDATE_TYPE of control 0
  std::vector<std::vector<uint8_t>> lastSave;  // the blocks of the latest SaveState
  std::vector<std::vector<uint8_t>> saving;    // blocks of the SaveState in progress

  // LoadState answers.
  LoadSource loadSource = LoadSource::kNothing;
  size_t loadIndex = 0;
  int mutateBlock = -1;  // in kSaved: the block whose field is changed, or -1
  size_t mutateOffset = 0;
  uint8_t mutateBytes[8] = {};
  size_t mutateLength = 0;

  // Set while Process or ResetState runs: the effect must not call the host then.
  bool inRealTimeCall = false;
};

// The host in use; set by the fuzzer around each input.
extern FuzzHost* gFuzzHost;

int32_t XARP_STDCALL FuzzHostCallback(KREffect* effect, int32_t code, int32_t a, intptr_t b);
