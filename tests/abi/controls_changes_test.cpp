// Control changes as the host sees them: the values stored and read back, and the callbacks
// that each change sends, in order.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/abi/host_frame.h"
#include "tests/abi/test_library.h"

namespace {

// NaN is unequal to itself, so a test for an unchanged value does not catch it, and neither do
// comparisons with limits. It needs a check of its own in the effect.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

HostConfig Config(int32_t rate = 48000, int32_t frame = 1024) {
  HostConfig config;
  config.sampleRate = rate;
  config.frameSize = frame;
  return config;
}

// One callback in a few words, so that a sequence reads as a list.
std::string Describe(const HostCall& call) {
  // Used for control updates, where the id is in the record. A change notice has the id in call.a
  // instead, so a call with a = 7 reads "changed 7".
  const std::string id = std::to_string(call.record.controlId);
  switch (call.code) {
    case HOST_CONTROL_CHANGED:
      return "changed " + std::to_string(call.a);
    case HOST_UPDATE_CONTROL:
      if (call.a == UPDATE_ENABLED)
        return "enabled " + id + "=" + std::to_string(call.record.enabled);
      if (call.a == UPDATE_LABEL) return "label " + id + "=" + call.record.label;
      // Other kinds of update still get a text, so an unexpected one shows up in the sequence and
      // fails the comparison instead of vanishing.
      return "update " + std::to_string(call.a) + " " + id;
    case HOST_GET_IO_INFO:
      return "io info " + std::to_string(call.a);
    case HOST_SET_INPUTS:
      return "inputs " + std::to_string(call.a);
    case HOST_SET_OUTPUTS:
      return "outputs " + std::to_string(call.a);
    default:
      // Unknown callbacks are listed by number for the same reason: none may drop out of the
      // sequence unseen.
      return "code " + std::to_string(call.code) + " " + std::to_string(call.a);
  }
}

// Covers the calls recorded since the last ClearCalls, in the order they were sent. That is why
// the tests clear the record after creating the effect and before the change they look at.
std::vector<std::string> Sent(const HostedEffect& host) {
  std::vector<std::string> sent;
  for (const HostCall& call : host.calls()) sent.push_back(Describe(call));
  return sent;
}

using Calls = std::vector<std::string>;

struct Triple {
  double frequency, gainDb, order;
};

Triple GetTriple(HostedEffect& host, int32_t id) {
  // Zeroed so that a read which writes nothing yields zeros and not random values.
  double value[3] = {};
  host.GetControlValue(id, value);
  return {value[0], value[1], value[2]};
}

// ---- Double controls

TEST(ControlChanges, DoubleControlsAreClampedStoredAndNotified) {
  // Checks both ends of the limits and some values within them. Controls 6, 11, 30 and 31 are not
  // registered on the panel but are set and read in the same way. Control 2 has a lower limit that
  // matters and no practical upper one, so 1e300 is kept.
  struct Case {
    int32_t id;
    double value, stored;
  };
  const Case cases[] = {
      {1, 1.5, 1.0},   {1, -0.5, 0.0},   {2, -3.0, 0.0},    {2, 1e300, 1e300},  {3, -1.0, 0.0},
      {6, 1.5, 1.0},   {7, 60.0, 48.0},  {7, -60.0, -48.0}, {9, 80.0, 50.0},    {9, 0.5, 1.0},
      {11, -0.2, 0.0}, {12, -5.0, 0.0},  {18, 5.0, 0.0},    {18, -300.0, -200}, {20, 2.0, 1.0},
      {21, -1.0, 0.0}, {22, 30.0, 20.0}, {22, 2.5, 2.5},    {30, 5.0, 0.0},     {30, -300, -200},
      {30, -90, -90},  {31, 0.5, 1.0},   {31, 20.0, 10.0},  {31, 3.0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
    // A new effect for each case, so that no value stored by an earlier case can equal the
    // incoming one and suppress the notice.
    HostedEffect host(TestLibrary(), Config());
    host.ClearCalls();
    EXPECT_EQ(0, host.SetDouble(c.id, c.value));
    // Exact comparison is right here: a limited value is the limit itself, and any other value is
    // stored without arithmetic.
    EXPECT_EQ(c.stored, host.GetDouble(c.id));
    EXPECT_EQ(Calls{"changed " + std::to_string(c.id)}, Sent(host));
  }
}

// The equality test is made on the incoming value before it is limited.
TEST(ControlChanges, AlphaSnrAboveOneNotifiesEveryTimeButTheStoredValueSendsNothing) {
  HostedEffect host(TestLibrary(), Config());
  host.ClearCalls();
  host.SetDouble(1, 1.5);
  // The stored value is 1.0 by now and the incoming one is 1.5, so they differ and a second notice
  // goes out although nothing changes.
  host.SetDouble(1, 1.5);
  EXPECT_EQ((Calls{"changed 1", "changed 1"}), Sent(host));
  EXPECT_EQ(1.0, host.GetDouble(1));
  host.ClearCalls();
  // Equal to the stored value, so the call ends early; it still returns 0.
  EXPECT_EQ(0, host.SetDouble(1, 1.0));
  EXPECT_TRUE(host.calls().empty());
}

// ---- Rebuilding controls

TEST(ControlChanges, HistoryLengthIsLimitedAndTheEngineKeepsRunning) {
  // The limits are 1 and 500: 0 is raised, 1000 is lowered and 37 is kept.
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1000, 500}, {37, 37}};
  for (const auto& [value, stored] : cases) {
    SCOPED_TRACE(value);
    HostedEffect host(TestLibrary(), Config());
    host.ResetState();
    host.ClearCalls();
    EXPECT_EQ(0, host.SetInt(4, value));
    EXPECT_EQ(stored, host.GetInt(4));
    EXPECT_EQ(Calls{"changed 4"}, Sent(host));
    // The history was rebuilt: the next block is processed.
    HostFrame pins(2, 1024);
    // Filled with -1 so that the 0.0 expected below can come only from Process writing the block.
    // An output left untouched would still hold -1.
    for (std::vector<double>& out : pins.out) out.assign(1024, -1.0);
    host.Process(pins.inPointers.data(), pins.outPointers.data());
    EXPECT_EQ(0.0, pins.out[0][0]);
  }
}

TEST(ControlChanges, ChannelCountIsLimitedAndTheHostLearnsTheNewPins) {
  // The limits are 2 and 64, the same as in the range registered for control 13.
  const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {100, 64}, {5, 5}};
  for (const auto& [value, stored] : cases) {
    SCOPED_TRACE(value);
    HostedEffect host(TestLibrary(), Config());
    host.ClearCalls();
    EXPECT_EQ(0, host.SetInt(13, value));
    EXPECT_EQ(stored, host.GetInt(13));
    const std::string count = std::to_string(stored);
    // The limited count is sent, not the requested one: asking for 100 gives "inputs 64" and
    // "outputs 64". The change notice comes before the three IO calls.
    EXPECT_EQ((Calls{"changed 13", "io info 0", "inputs " + count, "outputs " + count}),
              Sent(host));
    // The three IO calls carry one zero-filled 60-byte buffer.
    const std::vector<HostCall>& calls = host.calls();
    // Fatal, because the calls are indexed up to 3 below.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(calls[1].b, calls[2].b);
    EXPECT_EQ(calls[1].b, calls[3].b);
    EXPECT_EQ(std::vector<uint8_t>(60, 0), calls[1].payload);
  }
}

// What a run of blocks gave: the samples of channel 0 and the count of samples, in every
// channel, that are not finite.
struct Run {
  std::vector<double> output;
  int nonFinite = 0;
};

// Runs blocks of a noisy tone through every channel.
Run RunNoisyTone(HostedEffect& host, int channels, int blocks, int first = 0) {
  // One buffer per channel, so the caller must pass the channel count the effect has at that
  // moment.
  HostFrame pins(channels, 1024);
  Run run;
  // A fixed seed makes each run repeatable: two runs with the same arguments get identical input,
  // which the shelving comparison relies on. A second run repeats the noise, while the tone goes
  // on from block first.
  uint32_t seed = 12345;
  for (int block = first; block < first + blocks; ++block) {
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < 1024; ++i) {
        // Unsigned arithmetic wraps at 32 bits, which is defined and wanted here. The seed runs on
        // from channel to channel, so the channels share the tone but not the noise.
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, and 16777216 is 2 to the power 24, so the quotient
        // lies in [0, 1) and the noise in [-1000, 1000).
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 2000.0;
        pins.in[c][i] = noise + 8000.0 * std::sin(2.0 * kPi * 300.0 * (block * 1024 + i) / 48000.0);
      }
    }
    host.Process(pins.inPointers.data(), pins.outPointers.data());
    for (int c = 0; c < channels; ++c) {
      // Counts bad samples in every channel, since a channel that was not set up properly need not
      // be channel 0.
      for (double x : pins.out[c]) run.nonFinite += std::isfinite(x) ? 0 : 1;
    }
    run.output.insert(run.output.end(), pins.out[0].begin(), pins.out[0].end());
  }
  return run;
}

// The rebuilt channels are in their reset values before the next block, whether or not the host
// restarts the effect: without that the next active frame divides by a zero noise estimate.
TEST(ControlChanges, ChannelCountChangeKeepsEveryChannelFinite) {
  HostedEffect host(TestLibrary(), Config());
  host.ResetState();
  EXPECT_EQ(0, RunNoisyTone(host, 2, 8).nonFinite);
  // No ResetState follows, on purpose: the change itself must leave the three channels ready. The
  // next run starts at block 8, so the tone continues without a jump.
  host.SetInt(13, 3);
  EXPECT_EQ(0, RunNoisyTone(host, 3, 40, 8).nonFinite);
}

// The new channels get the shelving design too: shelving set before a channel-count change acts
// exactly as shelving set after it.
TEST(ControlChanges, ChannelCountChangeKeepsTheShelvingActing) {
  std::vector<double> outputs[2];
  for (int order = 0; order < 2; ++order) {
    HostedEffect host(TestLibrary(), Config());
    host.SetInt(8, 1);   // "Bypass": the shelving alone shapes the output
    host.SetInt(24, 1);  // "Down-Stream"
    // Declared inside the loop because SetControlValue may write limited values back into the
    // array. These three are within the limits and stay as they are.
    double shelf[3] = {1000.0, 12.0, 4.0};
    if (order == 0) host.SetInt(13, 3);
    host.SetControlValue(25, shelf);
    if (order == 1) host.SetInt(13, 3);
    // Both orders start the run from the reset state, so the time of the channel change can show
    // only through the shelving design.
    host.ResetState();
    outputs[order] = RunNoisyTone(host, 3, 12).output;
  }
  ASSERT_EQ(outputs[0].size(), outputs[1].size());
  // The samples must be equal bit for bit in value, with no tolerance, because both runs do the
  // same arithmetic. The fatal check stops at the first difference instead of reporting up to
  // 12288 of them.
  for (size_t i = 0; i < outputs[0].size(); ++i) ASSERT_EQ(outputs[0][i], outputs[1][i]) << i;
}

// ---- Speech model and bias mode

TEST(ControlChanges, SpeechModelsSetTheirShapeValuesAndTheEnabledStates) {
  struct Case {
    int32_t model;
    double mu, n;
    Calls sent;
  };
  // Models 3 and 2 bring their own mu and n, so these two notices come first; models 0 and 4 leave
  // the shape values alone. The enabled states follow and "changed 5" closes the sequence. The
  // states are sent even when they do not change: controls 2 and 3 are already disabled under the
  // default model.
  const Case cases[] = {
      {3, 2.5, 1.0, {"changed 2", "changed 3", "enabled 2=0", "enabled 3=0", "changed 5"}},
      {2, 1.5, 0.01, {"changed 2", "changed 3", "enabled 2=0", "enabled 3=0", "changed 5"}},
      {0, 1.74, 0.126, {"enabled 2=1", "enabled 3=1", "changed 5"}},
      {4, 1.74, 0.126, {"enabled 2=0", "enabled 3=0", "changed 5"}},
      {1, 1.74, 0.126, {}},  // the default model: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    HostedEffect host(TestLibrary(), Config());
    host.ClearCalls();
    EXPECT_EQ(0, host.SetInt(5, c.model));
    EXPECT_EQ(c.model, host.GetInt(5));
    EXPECT_EQ(c.mu, host.GetDouble(2));
    EXPECT_EQ(c.n, host.GetDouble(3));
    EXPECT_EQ(c.sent, Sent(host));
  }
}

TEST(ControlChanges, UserSetModelKeepsTheUsersShape) {
  HostedEffect host(TestLibrary(), Config());
  // Model 3 sets mu to 2.5 and n to 1.0. The user then changes mu alone, so after the switch to
  // model 0 the 3.25 is the user's and the 1.0 is left over from model 3.
  host.SetInt(5, 3);
  host.SetDouble(2, 3.25);
  host.SetInt(5, 0);
  EXPECT_EQ(3.25, host.GetDouble(2));
  EXPECT_EQ(1.0, host.GetDouble(3));
}

TEST(ControlChanges, BiasModeSwitchesWhichBiasControlIsEnabled) {
  HostedEffect host(TestLibrary(), Config());
  host.ClearCalls();
  host.SetInt(10, 0);
  host.SetInt(10, 1);
  // Exactly one of the controls 9 and 11 is enabled after each change. Here the change notice
  // precedes the enabled states, whereas for the speech model it comes last.
  EXPECT_EQ((Calls{"changed 10", "enabled 9=0", "enabled 11=1", "changed 10", "enabled 9=1",
                   "enabled 11=0"}),
            Sent(host));
}

// ---- Shelving

TEST(ControlChanges, ShelvingTriplesAreLimitedAndWrittenBack) {
  struct Case {
    int32_t id;
    // The array handed in also returns the limited values, and these can differ from what is
    // stored: an order of 7.6 is within 1 to 10 and comes back as 7.6, but 7 is stored. The upper
    // frequency 23999 is half of 48000 less 1.
    Triple value, writtenBack, stored;
  };
  const Case cases[] = {
      {25, {30000, 0, 4}, {23999, 0, 4}, {23999, 0, 4}},
      {25, {1000, 0, 7.6}, {1000, 0, 7.6}, {1000, 0, 7}},
      {25, {50, 0, 0}, {50, 0, 1}, {50, 0, 1}},
      {25, {0.25, -60, 11}, {1, -48, 10}, {1, -48, 10}},
      {26, {30000, 60, 3}, {23999, 48, 3}, {23999, 48, 3}},
      {26, {6000, 0, 7.6}, {6000, 0, 7.6}, {6000, 0, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << ": " << c.value.frequency << ", " << c.value.gainDb
                                    << ", " << c.value.order);
    HostedEffect host(TestLibrary(), Config());
    host.ClearCalls();
    // A local copy, since the call overwrites the array and the case table is const.
    double value[3] = {c.value.frequency, c.value.gainDb, c.value.order};
    EXPECT_EQ(0, host.SetControlValue(c.id, value));
    EXPECT_EQ(c.writtenBack.frequency, value[0]);
    EXPECT_EQ(c.writtenBack.gainDb, value[1]);
    EXPECT_EQ(c.writtenBack.order, value[2]);
    const Triple stored = GetTriple(host, c.id);
    EXPECT_EQ(c.stored.frequency, stored.frequency);
    EXPECT_EQ(c.stored.gainDb, stored.gainDb);
    EXPECT_EQ(c.stored.order, stored.order);
    EXPECT_EQ(Calls{"changed " + std::to_string(c.id)}, Sent(host));
  }
}

TEST(ControlChanges, AnUnchangedTripleSendsNothing) {
  HostedEffect host(TestLibrary(), Config());
  host.ClearCalls();
  // Not const, because the call takes an array it may write to.
  double lp[3] = {50, 0, 4};    // the defaults
  double hp[3] = {6000, 0, 4};  // min(fs / 2, 6000) at 48000 Hz
  host.SetControlValue(25, lp);
  host.SetControlValue(26, hp);
  EXPECT_TRUE(host.calls().empty());
}

// An odd order ends in a first-order section: a low shelf of order 7 still reaches its full gain
// below the corner and leaves the top of the band alone.
TEST(ControlChanges, OddShelvingOrderStillGivesTheFullShelfGain) {
  HostedEffect host(TestLibrary(), Config());
  host.SetInt(8, 1);   // "Bypass"
  host.SetInt(24, 1);  // "Down-Stream"
  // The order is stored as 7, which is odd; 7.6 also sends the fraction through the whole path.
  double shelf[3] = {2000.0, 12.0, 7.6};
  host.SetControlValue(25, shelf);
  host.ResetState();
  HostFrame pins(2, 1024);
  double inEnergy = 0.0, outEnergy = 0.0;
  for (int block = 0; block < 12; ++block) {
    for (int i = 0; i < 1024; ++i) {
      // At 100 Hz the tone lies far below the corner at 2000 Hz, where the shelf has its full
      // gain.
      pins.in[0][i] = 1000.0 * std::sin(2.0 * kPi * 100.0 * (block * 1024 + i) / 48000.0);
    }
    host.Process(pins.inPointers.data(), pins.outPointers.data());
    // The first four blocks are left out so that the start-up of the filter and any delay do not
    // count; the other eight are measured.
    if (block < 4) continue;
    for (int i = 0; i < 1024; ++i) {
      inEnergy += pins.in[0][i] * pins.in[0][i];
      outEnergy += pins.out[0][i] * pins.out[0][i];
    }
  }
  // Energies are compared rather than samples, so a delay between input and output hardly matters.
  // An energy ratio of about 15.85 gives 10 * log10(15.85) = 12 dB.
  EXPECT_NEAR(12.0, 10.0 * std::log10(outEnergy / inEnergy), 0.2);
}

// ---- Band gains, switches

TEST(ControlChanges, BandGainsAreLimitedBandByBandAndWrittenBack) {
  HostedEffect host(TestLibrary(), Config());
  host.ClearCalls();
  double gains[30] = {};
  // Thirty zeros equal the gains already stored, so nothing is sent.
  host.SetControlValue(15, gains);
  EXPECT_TRUE(host.calls().empty());

  gains[4] = 60.0;
  gains[7] = -3.0;
  EXPECT_EQ(0, host.SetControlValue(15, gains));
  // The limited gain is written back in its place, 60 becoming 48, while its neighbours are
  // untouched. One notice covers the whole array.
  EXPECT_EQ(48.0, gains[4]);
  EXPECT_EQ(-3.0, gains[7]);
  EXPECT_EQ(Calls{"changed 15"}, Sent(host));
  double stored[30] = {};
  EXPECT_EQ(1, host.GetControlValue(15, stored));
  for (int band = 0; band < 30; ++band) EXPECT_EQ(gains[band], stored[band]) << band;
}

TEST(ControlChanges, SwitchesWithoutEqualityTestNotifyEveryTimeAndPassTheAnswerOn) {
  for (int32_t id : {8, 17}) {
    SCOPED_TRACE(id);
    HostedEffect host(TestLibrary(), Config());
    // The host's answer to the change notice becomes the return value of the set call. 77 is used
    // because it cannot be mistaken for the usual 0 or for one of the two ids.
    host.config().controlChangedAnswer = 77;
    host.ClearCalls();
    EXPECT_EQ(77, host.SetInt(id, 0));
    EXPECT_EQ(77, host.SetInt(id, 0));
    const std::string changed = "changed " + std::to_string(id);
    EXPECT_EQ((Calls{changed, changed}), Sent(host));
    EXPECT_EQ(0, host.GetInt(id));
  }
}

TEST(ControlChanges, StoredAsTheyComeIntegerControls) {
  // No limits apply to these: -7 and 9 are in none of the lists offered for controls 14 and 24,
  // yet they are stored and read back unchanged.
  const std::pair<int32_t, int32_t> cases[] = {{14, 12}, {19, 0}, {24, 2}, {14, -7}, {24, 9}};
  for (const auto& [id, value] : cases) {
    SCOPED_TRACE(testing::Message() << id << " = " << value);
    HostedEffect host(TestLibrary(), Config());
    host.ClearCalls();
    EXPECT_EQ(0, host.SetInt(id, value));
    EXPECT_EQ(value, host.GetInt(id));
    EXPECT_EQ(Calls{"changed " + std::to_string(id)}, Sent(host));
  }
}

// ---- Frame size and the reset

TEST(ControlChanges, FrameSizeRebuildsTheEngineAndRelabelsTheHistory) {
  HostedEffect host(TestLibrary(), Config(48000, 4096));
  host.ClearCalls();
  // 300 is raised to the next power of two, 512. The host frame of 4096 does not stop the internal
  // size from being smaller.
  EXPECT_EQ(0, host.SetInt(0, 300));
  EXPECT_EQ(512, host.GetInt(0));
  // The label is updated before the change notice, because the range it shows depends on the frame
  // size.
  EXPECT_EQ((Calls{"label 4=PSD Est History Len (47 - 142)", "changed 0"}), Sent(host));
  EXPECT_EQ(71, host.GetInt(4));  // the history length itself stays
  host.ClearCalls();
  // Equal to the stored size. Passing 300 again would be a different incoming value, so the
  // rounded one is used here.
  host.SetInt(0, 512);
  EXPECT_TRUE(host.calls().empty());
}

TEST(ControlChanges, AlgorithmResetAtSixteenKilohertz) {
  HostedEffect host(TestLibrary(), Config(16000, 1024));
  host.ClearCalls();
  EXPECT_EQ(23, host.SetInt(23, 0));  // a zero value does nothing
  EXPECT_TRUE(host.calls().empty());

  host.SetInt(23, 1);
  // The frame size comes first, since the history label and length depend on it. The model comes
  // after mu and brings its two enabled states with it, as it does when set directly. Values
  // already in place send nothing, so control 1 ends at 0.97 without a "changed 1".
  EXPECT_EQ((Calls{"label 4=PSD Est History Len (16 - 48)", "changed 0", "changed 20", "changed 2",
                   "changed 4", "enabled 2=0", "enabled 3=0", "changed 5", "changed 7",
                   "changed 12", "changed 9"}),
            Sent(host));
  EXPECT_EQ(512, host.GetInt(0));
  EXPECT_EQ(0.97, host.GetDouble(1));
  EXPECT_EQ(0.97, host.GetDouble(2));
  EXPECT_EQ(0.126, host.GetDouble(3));  // not reset
  // The upper end of the range in the new label becomes the history length.
  EXPECT_EQ(48, host.GetInt(4));
  EXPECT_EQ(4, host.GetInt(5));
  EXPECT_EQ(0.0, host.GetDouble(7));
  EXPECT_EQ(1.5, host.GetDouble(9));
  EXPECT_EQ(32.0, host.GetDouble(12));
  EXPECT_EQ(0.98, host.GetDouble(20));

  // A second reset finds everything in place.
  host.ClearCalls();
  host.SetInt(23, 1);
  EXPECT_TRUE(host.calls().empty());
}

TEST(ControlChanges, AlgorithmResetLimitsTheHistoryBeforeApplyingIt) {
  // At 96 kHz, 1.5 s of frames is 563: construction keeps it, the reset brings it to 500 once.
  HostedEffect host(TestLibrary(), Config(96000, 1024));
  // Construction does not apply the limit of 500 that setting control 4 does.
  EXPECT_EQ(563, host.GetInt(4));
  host.SetInt(23, 1);
  EXPECT_EQ(500, host.GetInt(4));
  host.ClearCalls();
  host.SetInt(23, 1);
  // The limited 500 is what gets compared with the stored 500. If the unlimited 563 were compared,
  // each reset would find a difference and rebuild the history again.
  EXPECT_TRUE(host.calls().empty());  // no second history rebuild
}

TEST(ControlChanges, AlgorithmResetLeavesChannelsSwitchesAndShelvingAlone) {
  HostedEffect host(TestLibrary(), Config());
  // Everything set here differs from what a new effect has, so a reset that touched one of these
  // settings would show in the checks below.
  host.SetInt(13, 3);
  host.SetInt(8, 1);
  host.SetInt(24, 1);
  host.SetInt(17, 1);
  host.SetDouble(6, 0.5);
  host.SetDouble(3, 0.3);
  double shelf[3] = {200.0, 6.0, 3.0};
  host.SetControlValue(25, shelf);
  host.SetInt(23, 1);
  EXPECT_EQ(3, host.GetInt(13));
  EXPECT_EQ(1, host.GetInt(8));
  EXPECT_EQ(1, host.GetInt(24));
  EXPECT_EQ(1, host.GetInt(17));
  EXPECT_EQ(0.5, host.GetDouble(6));
  EXPECT_EQ(0.3, host.GetDouble(3));
  const Triple stored = GetTriple(host, 25);
  EXPECT_EQ(200.0, stored.frequency);
  EXPECT_EQ(6.0, stored.gainDb);
  EXPECT_EQ(3.0, stored.order);
}

// ---- Bad input: nothing changes and nothing is sent

TEST(ControlChanges, NonFiniteDoublesAreIgnored) {
  const int32_t doubleIds[] = {1, 2, 3, 6, 7, 9, 11, 12, 18, 20, 21, 22};
  for (double bad : {kNaN, kInf, -kInf}) {
    // One effect takes all the ids in turn, which works because no call may change anything; a
    // single notice from any of them fails the check after the loop.
    HostedEffect host(TestLibrary(), Config());
    host.ClearCalls();
    for (int32_t id : doubleIds) {
      SCOPED_TRACE(testing::Message() << id << " = " << bad);
      const double before = host.GetDouble(id);
      EXPECT_EQ(0, host.SetDouble(id, bad));
      EXPECT_EQ(before, host.GetDouble(id));
    }
    EXPECT_TRUE(host.calls().empty());
  }
}

TEST(ControlChanges, ANonFiniteComponentLeavesTripleAndBandGainsAlone) {
  HostedEffect host(TestLibrary(), Config());
  host.ClearCalls();
  for (int32_t id : {25, 26}) {
    for (int component = 0; component < 3; ++component) {
      SCOPED_TRACE(testing::Message() << id << " component " << component);
      const Triple before = GetTriple(host, id);
      // All three components are valid before one is replaced, so the bad one alone must cause the
      // whole triple to be refused.
      double value[3] = {1000.0, 6.0, 5.0};
      value[component] = kNaN;
      double sent[3];
      std::memcpy(sent, value, sizeof sent);
      EXPECT_EQ(0, host.SetControlValue(id, value));
      // Compared as bytes because one component is NaN, which would fail an ordinary equality test
      // even when untouched.
      EXPECT_EQ(0, std::memcmp(sent, value, sizeof sent));  // nothing written back
      const Triple after = GetTriple(host, id);
      EXPECT_EQ(before.frequency, after.frequency);
      EXPECT_EQ(before.gainDb, after.gainDb);
      EXPECT_EQ(before.order, after.order);
    }
  }
  double gains[30] = {};
  gains[0] = 10.0;
  gains[12] = kInf;
  host.SetControlValue(15, gains);
  EXPECT_EQ(10.0, gains[0]);
  double stored[30] = {};
  host.GetControlValue(15, stored);
  // The first gain was valid and stands before the infinite one, so a zero here shows that the
  // whole array is checked before any band is stored.
  EXPECT_EQ(0.0, stored[0]);
  EXPECT_TRUE(host.calls().empty());
}

TEST(ControlChanges, NullValueAddressIsIgnored) {
  HostedEffect host(TestLibrary(), Config());
  host.ClearCalls();
  for (int32_t id = 0; id <= 29; ++id) {
    // Control 16 is not handled and returns its own id instead of 0; the last test covers it.
    if (id == 16) continue;
    // The null check comes before the handling of the single ids: even the buttons give 0 here,
    // while with a zero value they return their id.
    EXPECT_EQ(0, host.SetControlValue(id, nullptr)) << id;
  }
  EXPECT_TRUE(host.calls().empty());
}

TEST(ControlChanges, UnhandledIdsAndIdleButtonsReturnTheirId) {
  HostedEffect host(TestLibrary(), Config());
  host.ClearCalls();
  // A valid address, so that the result below comes from the unknown id and not from the null
  // check.
  int32_t zero = 0;
  for (int32_t id : {16, 32, -1, 1000}) EXPECT_EQ(id, host.SetControlValue(id, &zero)) << id;
  // A button acts on a nonzero value; zero means it is not pressed and is answered like an id
  // nobody handles.
  for (int32_t id : {23, 27, 28, 29}) EXPECT_EQ(id, host.SetInt(id, 0)) << id;
  EXPECT_TRUE(host.calls().empty());
}

}  // namespace
