// The host's sample type sets the effect's full scale: 2 means 32-bit samples (full scale
// 2147483392), every other answer 16-bit ones (32768). Seen through the input limit of 1e6 times
// full scale: a level of 1e12 passes a bypassed effect unchanged at the 32-bit scale and is cut
// to 1e6 x 32768 at the 16-bit one.
#include <cmath>

#include "gtest/gtest.h"
#include "tests/abi/host_frame.h"
#include "tests/abi/test_library.h"

namespace {

TEST(SampleType, TwoMeansThirtyTwoBitFullScale) {
  for (int32_t type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    HostConfig config;
    config.sampleRate = 16000;  // N = 256
    config.frameSize = 256;
    config.sampleType = type;
    HostedEffect host(TestLibrary(), config);
    host.SetInt(8, 1);   // "Bypass" on
    host.SetInt(24, 2);  // "Shelving Position" "Bypass"
    host.ResetState();
    HostFrame pins(2, 256);
    for (double& x : pins.in[0]) x = 1e12;
    for (int block = 0; block < 4; ++block)
      host.Process(pins.inPointers.data(), pins.outPointers.data());
    const double expected = type == 2 ? 1e12 : 1e6 * 32768.0;
    for (double y : pins.out[0]) ASSERT_NEAR(expected, y, 1e-9 * expected);
  }
}

}  // namespace
