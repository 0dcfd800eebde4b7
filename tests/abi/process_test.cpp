// Block processing as the host drives it: pins, internal frames, bypass and latency.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gtest/gtest.h"
#include "tests/abi/host_frame.h"
#include "tests/abi/test_library.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kUntouched = -12345.0;

HostConfig Config(int32_t rate, int32_t frame) {
  HostConfig config;
  config.sampleRate = rate;
  config.frameSize = frame;
  return config;
}

TEST(Process, BypassPassesASineDelayedByOneInternalFrame) {
  const int frame = 1024, N = 1024;
  HostedEffect host(TestLibrary(), Config(48000, frame));
  host.SetInt(8, 1);   // "Bypass" on
  host.SetInt(24, 2);  // "Shelving Position" "Bypass"
  host.ResetState();
  HostFrame pins(2, frame, kUntouched);
  std::vector<double> input, output;
  for (int block = 0; block < 6; ++block) {
    for (int i = 0; i < frame; ++i) {
      const double x = 10000.0 * std::sin(2.0 * kPi * 440.0 * (block * frame + i) / 48000.0);
      pins.in[0][i] = x;
      pins.in[1][i] = -x;
      input.push_back(x);
    }
    EXPECT_EQ(1, host.Process(pins.inPointers.data(), pins.outPointers.data()));
    output.insert(output.end(), pins.out[0].begin(), pins.out[0].end());
    for (int i = 0; i < frame; ++i) EXPECT_DOUBLE_EQ(-pins.out[0][i], pins.out[1][i]);
  }
  // From the third internal frame on, every output sample is the input N samples earlier.
  for (size_t i = 2 * N; i < output.size(); ++i) {
    ASSERT_NEAR(input[i - N], output[i], 1e-7) << i;
  }
}

TEST(Process, RunsEveryInternalFrameOfTheHostFrame) {
  // 16 kHz gives N = 256: a host frame of 1024 holds four internal frames.
  HostedEffect host(TestLibrary(), Config(16000, 1024));
  host.ResetState();
  HostFrame pins(2, 1024, kUntouched);
  for (int i = 0; i < 1024; ++i) pins.in[0][i] = pins.in[1][i] = 1000.0 * std::sin(0.05 * i);
  host.Process(pins.inPointers.data(), pins.outPointers.data());
  for (const std::vector<double>& out : pins.out) {
    for (double y : out) ASSERT_NE(kUntouched, y);
  }
}

TEST(Process, LeavesOutputsUntouchedWithoutAWholeValidFrame) {
  struct Case {
    int32_t rate, frame;
  };
  const Case cases[] = {{48000, 1000},  // not a power of two
                        {48000, 256}};  // shorter than N = 1024
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    HostedEffect host(TestLibrary(), Config(c.rate, c.frame));
    host.ResetState();
    HostFrame pins(2, c.frame, kUntouched);
    for (double& x : pins.in[0]) x = 5000.0;
    EXPECT_EQ(1, host.Process(pins.inPointers.data(), pins.outPointers.data()));
    for (const std::vector<double>& out : pins.out) {
      for (double y : out) ASSERT_EQ(kUntouched, y);
    }
  }
}

TEST(Process, NullPinsCarryNoSignal) {
  HostedEffect host(TestLibrary(), Config(16000, 256));
  host.ResetState();
  HostFrame pins(2, 256, kUntouched);
  pins.inRecords[1].samples = nullptr;   // channel 1 delivers silence
  pins.outRecords[0].samples = nullptr;  // channel 0 is not written
  for (int block = 0; block < 4; ++block) {
    for (int i = 0; i < 256; ++i) pins.in[0][i] = 3000.0 * std::sin(0.1 * (block * 256 + i));
    EXPECT_EQ(1, host.Process(pins.inPointers.data(), pins.outPointers.data()));
    for (double y : pins.out[1]) ASSERT_EQ(0.0, y);  // the filter applied to zeros
  }
  for (double y : pins.out[0]) ASSERT_EQ(kUntouched, y);
  // No pin arrays at all: nothing to read, nothing to write.
  EXPECT_EQ(1, host.Process(nullptr, nullptr));
}

// Blocks whose outputs the host does not take (an offline host's lead-in) change nothing in the
// outputs it takes after them: the same bits as when every block is written.
TEST(Process, OutputsAfterUnwrittenBlocksAreAsIfAllWereWritten) {
  struct Case {
    const char* name;
    int32_t frame;  // host frame at 16 kHz, N = 256
    std::vector<int> unwritten;
  };
  const Case cases[] = {
      {"a lead-in of blocks", 256, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"one block in the stream", 256, {12}},
      {"every other block", 256, {3, 5, 7, 9, 11}},
      {"host frames of four internal frames", 1024, {0, 1, 2, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostedEffect all(TestLibrary(), Config(16000, c.frame));
    HostedEffect some(TestLibrary(), Config(16000, c.frame));
    all.ResetState();
    some.ResetState();
    HostFrame allPins(2, c.frame, kUntouched), somePins(2, c.frame, kUntouched);
    std::vector<PinBuffer*> noOutputs(somePins.outPointers.size(), nullptr);
    for (int block = 0; block < 16; ++block) {
      for (int i = 0; i < c.frame; ++i) {
        const int t = block * c.frame + i;
        const double voice = (t / 2000) % 2 == 0 ? 4000.0 * std::sin(0.07 * t) : 0.0;
        allPins.in[0][i] = somePins.in[0][i] = voice + 300.0 * std::sin(2.3 * t);
        allPins.in[1][i] = somePins.in[1][i] = 0.5 * voice + 300.0 * std::cos(1.7 * t);
      }
      const bool written =
          std::find(c.unwritten.begin(), c.unwritten.end(), block) == c.unwritten.end();
      all.Process(allPins.inPointers.data(), allPins.outPointers.data());
      some.Process(somePins.inPointers.data(),
                   written ? somePins.outPointers.data() : noOutputs.data());
      if (!written) continue;
      for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < c.frame; ++i) {
          ASSERT_EQ(allPins.out[ch][i], somePins.out[ch][i]) << block << " " << ch << " " << i;
        }
      }
    }
  }
}

TEST(Process, NonFiniteInputCountsAsSilence) {
  HostedEffect host(TestLibrary(), Config(16000, 256));
  host.ResetState();
  HostFrame pins(2, 256, kUntouched);
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (int block = 0; block < 40; ++block) {
    for (int i = 0; i < 256; ++i) {
      pins.in[0][i] = pins.in[1][i] = 3000.0 * std::sin(0.1 * (block * 256 + i));
    }
    if (block < 3) pins.in[0][17] = bad[block];
    host.Process(pins.inPointers.data(), pins.outPointers.data());
    for (const std::vector<double>& out : pins.out) {
      for (double y : out) ASSERT_TRUE(std::isfinite(y)) << "block " << block;
    }
  }
}

}  // namespace
