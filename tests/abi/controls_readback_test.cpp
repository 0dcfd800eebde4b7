// Reading controls back and the host's fine steps, through the loaded library.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "tests/abi/test_library.h"

namespace {

// Checks what the loaded library reports for its controls and what the host's fine steps do to
// them. Each test builds an effect through HostedEffect, which logs the calls the effect makes to
// the host. ClearCalls drops the construction calls, so an empty log afterwards proves that a
// readback or step stayed silent. Readback covers integers, lists, doubles, a text, an array and
// triples; the step tests use one double both as direction in and as result out.
HostConfig Config(int32_t frame = 1024) {
  HostConfig config;
  config.sampleRate = 48000;
  config.frameSize = frame;
  return config;
}

TEST(ControlReadback, FrameSizeReadsAsTheWarningWhileTheHostFrameIsNoPowerOfTwo) {
  HostedEffect host(TestLibrary(), Config(480));
  char text[512];
  // Filling the buffer with 'x' means the terminator that EXPECT_STREQ relies on must come from
  // the effect.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(1, host.GetControlValue(0, text));
  EXPECT_STREQ("WARNING: Korvan FrameSize must be pot 2!!", text);

  HostedEffect valid(TestLibrary(), Config(1024));
  EXPECT_EQ(1024, valid.GetInt(0));
}

TEST(ControlReadback, ButtonsUnknownIdsAndNullDestinationsReadNothing) {
  HostedEffect host(TestLibrary(), Config());
  host.ClearCalls();
  for (int32_t id : {23, 27, 28, 29, 34, -1}) {
    // The sentinel -77 separates an id that writes nothing from one that writes 0 and still
    // returns 0.
    int32_t value = -77;
    EXPECT_EQ(0, host.GetControlValue(id, &value)) << id;
    EXPECT_EQ(-77, value) << id;
  }
  EXPECT_EQ(0, host.GetControlValue(1, nullptr));
  EXPECT_TRUE(host.calls().empty());
}

TEST(ControlReadback, DefaultsOfTheIntegerAndListControls) {
  const std::pair<int32_t, int32_t> defaults[] = {{4, 71},   {5, 1},  {8, 0},    {10, 1}, {13, 2},
                                                  {14, 100}, {17, 0}, {19, 100}, {24, 0}};
  HostedEffect host(TestLibrary(), Config());
  for (const auto& [id, value] : defaults) EXPECT_EQ(value, host.GetInt(id)) << id;
}

TEST(ControlReadback, DefaultsOfTheDoubleControls) {
  const std::pair<int32_t, double> defaults[] = {{1, 0.97},   {2, 1.74},  {3, 0.126}, {6, 0.0},
                                                 {7, 6.0},    {9, 10.0},  {11, 0.7},  {12, 64.0},
                                                 {18, -30.0}, {20, 0.99}, {21, 0.0},  {22, 1.0}};
  HostedEffect host(TestLibrary(), Config());
  // The comparison is exact, so a default must be stored as the very double written here, without
  // a detour through float.
  for (const auto& [id, value] : defaults) EXPECT_EQ(value, host.GetDouble(id)) << id;
}

TEST(ControlReadback, BandNamesAndShelvingTriples) {
  HostedEffect host(TestLibrary(), Config());
  const int32_t expected[30] = {25,   31,   40,   50,   63,   80,   100,   125,   160,   200,
                                250,  315,  400,  500,  630,  800,  1000,  1200,  1600,  2000,
                                2500, 3000, 4000, 5000, 6000, 8000, 10000, 12000, 16000, 20000};
  int32_t names[30] = {};
  EXPECT_EQ(1, host.GetControlValue(16, names));
  for (int band = 0; band < 30; ++band) EXPECT_EQ(expected[band], names[band]) << band;

  // Each triple holds frequency, gain in dB and order, all as doubles, the order included.
  double lp[3] = {}, hp[3] = {};
  EXPECT_EQ(1, host.GetControlValue(25, lp));
  EXPECT_EQ(1, host.GetControlValue(26, hp));
  EXPECT_EQ(50.0, lp[0]);
  EXPECT_EQ(0.0, lp[1]);
  EXPECT_EQ(4.0, lp[2]);
  EXPECT_EQ(6000.0, hp[0]);
  EXPECT_EQ(0.0, hp[1]);
  EXPECT_EQ(4.0, hp[2]);
}

// Only the sign of the direction counts: 3.0 takes control 20 from 0.5 to 0.51, and -0.5 takes
// control 7 from 6.0 to 5.9. A direction of 0.0 is accepted but returns 0.0, not the stored value.
// The step is 0.1 for control 7 and 0.01 for 1, 20 and 21. A refused call, through a, b or the id,
// returns 0 and leaves the direction in place.
TEST(ControlSteps, StepsTheFourContinuousControls) {
  struct Case {
    int32_t a, b, id;
    double stored, direction;
    int32_t result;
    double value;  // the double after the call
  };
  const Case cases[] = {
      {2, 1, 7, 6.0, 1.0, 1, 6.1},   {2, 1, 7, 6.0, -0.5, 1, 5.9},    {2, 1, 7, 6.0, 0.0, 1, 0.0},
      {2, 1, 20, 0.5, 3.0, 1, 0.51}, {2, 1, 21, 0.0, -1.0, 1, -0.01}, {2, 1, 1, 0.5, -1.0, 1, 0.49},
      {1, 1, 7, 6.0, 1.0, 0, 1.0},   {2, 0, 7, 6.0, 1.0, 0, 1.0},     {2, 1, 9, 10.0, 1.0, 0, 1.0},
      {2, 1, 22, 1.0, 1.0, 0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "a " << c.a << " b " << c.b << " id " << c.id << " direction " << c.direction);
    HostedEffect host(TestLibrary(), Config());
    host.SetDouble(c.id, c.stored);
    host.ClearCalls();
    double value = c.direction;
    EXPECT_EQ(c.result, host.StepControlValue(c.a, c.b, c.id, &value));
    EXPECT_DOUBLE_EQ(c.value, value);
    EXPECT_EQ(c.stored, host.GetDouble(c.id));  // a step stores nothing itself
    EXPECT_TRUE(host.calls().empty());
  }
}

// The result is computed from the old value, 1e-9 + 0.01 = 0.010000001, while the stored value
// itself is set to zero without telling the host.
TEST(ControlSteps, ATinyStoredValueBecomesExactlyZero) {
  HostedEffect host(TestLibrary(), Config());
  host.SetDouble(1, 1e-9);
  host.ClearCalls();
  double value = 1.0;
  EXPECT_EQ(1, host.StepControlValue(2, 1, 1, &value));
  EXPECT_DOUBLE_EQ(0.010000001, value);
  EXPECT_EQ(0.0, host.GetDouble(1));
  EXPECT_TRUE(host.calls().empty());
}

TEST(ControlSteps, NonFiniteDirectionsAndNullValuesAreIgnored) {
  HostedEffect host(TestLibrary(), Config());
  host.SetDouble(1, 1e-9);
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    double value = bad;
    EXPECT_EQ(0, host.StepControlValue(2, 1, 1, &value));
    // The bytes are compared because NaN never equals itself.
    EXPECT_EQ(0, std::memcmp(&bad, &value, sizeof value));
  }
  EXPECT_EQ(0, host.StepControlValue(2, 1, 7, nullptr));
  // The refused directions must be turned away before the zeroing of tiny values, or control 1
  // would now read 0.0.
  EXPECT_EQ(1e-9, host.GetDouble(1));
}

}  // namespace
