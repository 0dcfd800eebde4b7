// Inputs that once broke the effect, driven through the loaded library as the host would.
// Each case here was found by the fuzzer (fuzz/); its crash input is kept in fuzz/regressions/.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "gtest/gtest.h"
#include "tests/abi/test_library.h"

namespace {

// The pins of one host frame for every channel.
struct Frame {
  Frame(int channels, int size)
      : in(channels, std::vector<double>(size, 0.0)),
        out(channels + 2, std::vector<double>(size, 0.0)),
        inRecords(channels),
        outRecords(channels + 2) {
    for (int c = 0; c < channels; ++c) {
      inRecords[c].samples = in[c].data();
      inPointers.push_back(&inRecords[c]);
    }
    for (int c = 0; c < channels + 2; ++c) {
      outRecords[c].samples = out[c].data();
      outPointers.push_back(&outRecords[c]);
    }
  }
  // Uniform noise of the given level in every channel.
  void Noise(double level, uint64_t& state) {
    for (std::vector<double>& channel : in) {
      for (double& x : channel) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        x = level * (static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0);
      }
    }
  }
  bool OutputsFinite() const {
    for (const std::vector<double>& channel : out) {
      for (double y : channel) {
        if (!std::isfinite(y)) return false;
      }
    }
    return true;
  }
  double OutputPower() const {
    double sum = 0.0;
    for (size_t c = 0; c + 2 < out.size(); ++c) {
      for (double y : out[c]) sum += y * y;
    }
    return sum;
  }
  std::vector<std::vector<double>> in, out;
  std::vector<PinBuffer> inRecords, outRecords;
  std::vector<PinBuffer*> inPointers, outPointers;
};

// Samples near the largest double overflowed the frame's powers to infinity and the gains to
// NaN, which reached every output; afterwards ordinary audio must come through again.
TEST(Robustness, SamplesFarBeyondFullScaleGiveFiniteOutputs) {
  for (double level : {1e300, DBL_MAX}) {
    SCOPED_TRACE(level);
    HostConfig config;
    HostedEffect host(TestLibrary(), config);
    host.ResetState();
    Frame frame(2, config.frameSize);
    uint64_t state = 1;
    for (int block = 0; block < 4; ++block) {
      frame.Noise(level, state);
      host.Process(frame.inPointers.data(), frame.outPointers.data());
      ASSERT_TRUE(frame.OutputsFinite()) << "block " << block;
    }
    for (int block = 0; block < 8; ++block) {
      frame.Noise(3000.0, state);
      host.Process(frame.inPointers.data(), frame.outPointers.data());
      ASSERT_TRUE(frame.OutputsFinite()) << "block " << block;
    }
    EXPECT_GT(frame.OutputPower(), 0.0);
  }
}

// A sample rate below zero (no host has one, but a report is taken as it comes) made the first
// frames' smoothing parameter of the noise estimate greater than one once the engine was reset:
// the smoothed power went negative and the outputs NaN.
TEST(Robustness, ANegativeSampleRateKeepsTheOutputsFinite) {
  HostConfig config;
  config.frameSize = 2048;
  HostedEffect host(TestLibrary(), config);
  host.SampleRateChanged(-48000, 1);
  host.SetInt(0, 2048);  // rebuilds and resets the engine at the reported rate
  Frame frame(2, config.frameSize);
  uint64_t state = 1;
  for (int block = 0; block < 8; ++block) {
    frame.Noise(3000.0, state);
    host.Process(frame.inPointers.data(), frame.outPointers.data());
    ASSERT_TRUE(frame.OutputsFinite()) << "block " << block;
  }
}

// At a sample rate far above the audio ones, a high shelf with its corner near 0 Hz mapped its
// denominator to 0: infinite taps, and NaN in every output even for silence.
TEST(Robustness, AHighShelfNearZeroHertzAtAHugeSampleRateStaysFinite) {
  HostConfig config;
  HostedEffect host(TestLibrary(), config);
  host.SampleRateChanged(2147483647, 1);
  double triple[3] = {1.0, 48.0, 10.0};  // "HP Freq / Gain / Order"
  host.SetControlValue(26, triple);
  host.ResetState();
  Frame frame(2, config.frameSize);
  uint64_t state = 1;
  for (int block = 0; block < 4; ++block) {
    frame.Noise(block < 2 ? 0.0 : 3000.0, state);
    host.Process(frame.inPointers.data(), frame.outPointers.data());
    ASSERT_TRUE(frame.OutputsFinite()) << "block " << block;
  }
}

// With the adaptive bias, a minimum search that reaches only entries of a new history that no
// frame has written (the channel was silent since the history changed) divided the previous
// noise estimate by the floor alone: the shared factor grew some 1e15-fold each time, reached
// infinity after a few history changes, and the outputs became NaN.
TEST(Robustness, TheAdaptiveBiasSurvivesSilenceAfterHistoryChanges) {
  HostConfig config;
  HostedEffect host(TestLibrary(), config);
  host.SetDouble(22, 0.0);  // no initial transient: the window grows from the first frame
  host.SetInt(10, 0);       // adaptive bias
  host.SetDouble(11, 0.3);
  host.ResetState();
  Frame frame(2, config.frameSize);
  uint64_t state = 1;
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    host.SetInt(4, 40 + cycle);  // a new, empty history
    for (int block = 0; block < 6; ++block) {
      frame.Noise(3000.0, state);
      // Channel 0 is silent after the first block, then speaks again.
      if (block > 0 && block < 5) std::fill(frame.in[0].begin(), frame.in[0].end(), 0.0);
      host.Process(frame.inPointers.data(), frame.outPointers.data());
      ASSERT_TRUE(frame.OutputsFinite()) << "block " << block;
    }
  }
}

// Bytes of memory the process holds (resident), the loaded library's included; -1 where it
// cannot be seen. (The effect maps its large storage itself, so the heap's statistics miss it.)
int64_t MemoryInUse() {
#if defined(__linux__)
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return -1;
  return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
#else
  return -1;
#endif
}

// Releasing a buffer assigned it an empty list, which keeps the storage: a history shortened
// from 500 frames to 1 kept the memory of the longest history ever set.
TEST(Robustness, AShorterHistoryGivesItsMemoryBack) {
  if (MemoryInUse() < 0) GTEST_SKIP() << "no memory statistics on this platform";
  HostedEffect host(TestLibrary(), HostConfig{});
  host.SetInt(13, 8);
  host.SetInt(4, 500);
  const int64_t large = MemoryInUse();
  host.SetInt(4, 1);
  // 8 channels x 499 frames x 1025 bins of history are gone, less what the host keeps.
  const int64_t freed = large - MemoryInUse();
  EXPECT_GT(freed, static_cast<int64_t>(0.9 * 8 * 499 * 1025 * sizeof(double)));
}

}  // namespace
