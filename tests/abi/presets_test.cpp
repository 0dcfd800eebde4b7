// Presets A, B and C and the saved state, driven through the loaded library as the host drives
// them: the preset buttons, SaveState and LoadState with the blocks the host keeps.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "controls/preset_record.h"
#include "gtest/gtest.h"
#include "tests/abi/test_library.h"
#include "xarphost/hosting/state_restore.h"

namespace {

// 48000 Hz with a host frame of 1024: N = 1024, history length ceil(1.5 * 48000 / 1024 + 0.5).
constexpr int32_t kFrame = 1024;
constexpr int32_t kDefaultHistory = 71;
constexpr int32_t kButtonA = 27, kButtonB = 28, kButtonC = 29;

// The ids whose values a preset carries.
constexpr int32_t kIntIds[] = {0, 4, 5, 14, 19, 24};
constexpr int32_t kDoubleIds[] = {1, 2, 3, 7, 9, 12, 18, 20, 21, 22};
constexpr int32_t kTripleIds[] = {25, 26};

using Label = std::pair<int32_t, std::string>;
using Blocks = std::vector<std::vector<uint8_t>>;

// The label updates the effect sent, in order.
std::vector<Label> LabelUpdates(const HostedEffect& host) {
  std::vector<Label> labels;
  for (const HostCall& call : host.calls()) {
    if (call.code == HOST_UPDATE_CONTROL && call.a == UPDATE_LABEL) {
      labels.emplace_back(call.record.controlId, call.record.label);
    }
  }
  return labels;
}

// The ids of the HOST_CONTROL_CHANGED notifications, in order.
std::vector<int32_t> Notifications(const HostedEffect& host) {
  std::vector<int32_t> ids;
  for (const HostCall& call : host.calls()) {
    if (call.code == HOST_CONTROL_CHANGED) ids.push_back(call.a);
  }
  return ids;
}

// Every value a preset carries, as the host reads it back.
std::vector<double> PresetValues(HostedEffect& host) {
  std::vector<double> values;
  for (int32_t id : kIntIds) values.push_back(host.GetInt(id));
  for (int32_t id : kDoubleIds) values.push_back(host.GetDouble(id));
  for (int32_t id : kTripleIds) {
    double triple[3] = {};
    host.GetControlValue(id, triple);
    values.insert(values.end(), triple, triple + 3);
  }
  return values;
}

std::vector<double> Triple(HostedEffect& host, int32_t id) {
  std::vector<double> triple(3);
  host.GetControlValue(id, triple.data());
  return triple;
}

int32_t SetTriple(HostedEffect& host, int32_t id, double frequency, double gainDb, double order) {
  double triple[3] = {frequency, gainDb, order};
  return host.SetControlValue(id, triple);
}

PresetRecord RecordOf(const std::vector<uint8_t>& block) {
  PresetRecord record;
  EXPECT_EQ(sizeof record, block.size());
  std::memcpy(&record, block.data(), sizeof record);
  return record;
}

std::vector<uint8_t> BlockOf(const PresetRecord& record) {
  std::vector<uint8_t> block(sizeof record);
  std::memcpy(block.data(), &record, sizeof record);
  return block;
}

std::vector<uint8_t> IntBlock(int32_t value) {
  std::vector<uint8_t> block(sizeof value);
  std::memcpy(block.data(), &value, sizeof value);
  return block;
}

PresetRecord EmptyRecord() {
  PresetRecord record{};
  record.empty = 1;
  return record;
}

// The record a fresh effect stores: its construction defaults.
PresetRecord DefaultRecord() {
  PresetRecord r{};
  r.internalFrameSize = 1024;
  r.alphaSnr = 0.97;
  r.gainTimeSmooth = 0.99;
  r.sgLinear = 1.74;
  r.sgExponent = 0.126;
  r.historyLength = kDefaultHistory;
  r.speechModel = 1;
  r.outputGainDb = 6.0;
  r.biasFactor = 10.0;
  r.kaiserParam = 64.0;
  r.psdSmoothing = 100;
  r.gainSmoothing = 100;
  r.lowThresholdDb = -30.0;
  r.irTimeSmooth = 0.0;
  r.transientSeconds = 1.0;
  r.shelvingPosition = 0;
  r.lpFrequency = 50.0;
  r.lpGainDb = 0.0;
  r.lpOrder = 4;
  r.hpFrequency = 6000.0;
  r.hpGainDb = 0.0;
  r.hpOrder = 4;
  return r;
}

Blocks StateBlocks(int32_t history, const PresetRecord& a, const PresetRecord& b,
                   const PresetRecord& c, int32_t active) {
  return {IntBlock(history), BlockOf(a), BlockOf(b), BlockOf(c), IntBlock(active)};
}

// The blocks of one SaveState.
Blocks Save(HostedEffect& host) {
  host.savedBlocks.clear();
  host.SaveState();
  return host.savedBlocks;
}

void Load(HostedEffect& host, const Blocks& blocks) {
  host.loadBlocks.assign(blocks.begin(), blocks.end());
  host.LoadState();
}

// Both channels of the output of `blocks` host frames of a noisy tone, one channel after the
// other; the same input every time it is called.
std::vector<double> Render(HostedEffect& host, int blocks) {
  std::vector<std::vector<double>> in(2, std::vector<double>(kFrame)), out = in;
  // The two diagnostic pins follow the audio outputs.
  std::vector<std::vector<double>> diagnostic(2, std::vector<double>(4 * kFrame));
  PinBuffer inPins[2] = {{in[0].data()}, {in[1].data()}};
  PinBuffer outPins[4] = {
      {out[0].data()}, {out[1].data()}, {diagnostic[0].data()}, {diagnostic[1].data()}};
  PinBuffer* inRefs[2] = {&inPins[0], &inPins[1]};
  PinBuffer* outRefs[4] = {&outPins[0], &outPins[1], &outPins[2], &outPins[3]};
  uint32_t seed = 12345;
  std::vector<double> result;
  for (int block = 0; block < blocks; ++block) {
    for (int i = 0; i < kFrame; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 2000.0;
      const double t = (block * kFrame + i) / 48000.0;
      in[0][i] = noise + 4000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * t);
      in[1][i] = 0.5 * noise;
    }
    host.Process(inRefs, outRefs);
    for (const std::vector<double>& channel : out) {
      result.insert(result.end(), channel.begin(), channel.end());
    }
  }
  return result;
}

class PresetsTest : public ::testing::Test {
 protected:
  HostedEffect host{TestLibrary(), HostConfig{}};
};

// ---- The preset buttons

TEST_F(PresetsTest, ActiveButtonAndZeroValuesDoNothing) {
  const std::vector<double> before = PresetValues(host);
  host.ClearCalls();
  EXPECT_EQ(0, host.SetInt(kButtonA, 1));         // the active preset
  EXPECT_EQ(kButtonB, host.SetInt(kButtonB, 0));  // a released button
  EXPECT_TRUE(host.calls().empty());
  EXPECT_EQ(before, PresetValues(host));
  const Blocks saved = Save(host);  // A was not left, so B and C are still empty
  ASSERT_EQ(5u, saved.size());
  EXPECT_EQ(BlockOf(EmptyRecord()), saved[2]);
  EXPECT_EQ(BlockOf(EmptyRecord()), saved[3]);
}

TEST_F(PresetsTest, FreshEffectPressingBStoresAButAppliesNothing) {
  // A twin that never switches shows what the audio is when nothing is applied or reset.
  HostedEffect twin(TestLibrary(), HostConfig{});
  host.ResetState();
  twin.ResetState();
  Render(host, 3);
  Render(twin, 3);
  const std::vector<double> before = PresetValues(host);
  host.ClearCalls();

  host.SetInt(kButtonB, 1);

  EXPECT_EQ((std::vector<Label>{{kButtonA, "Preset A"}, {kButtonB, "Preset B [Active]"}}),
            LabelUpdates(host));
  EXPECT_TRUE(Notifications(host).empty());
  EXPECT_EQ(before, PresetValues(host));
  EXPECT_EQ(Render(twin, 2), Render(host, 2));  // no ResetState ran

  EXPECT_EQ(StateBlocks(kDefaultHistory, DefaultRecord(), DefaultRecord(), EmptyRecord(), 1),
            Save(host));  // A: the running settings it was left with; B: stored by the save
}

TEST_F(PresetsTest, ValueChangedOnBComesBackWithB) {
  host.SetInt(kButtonB, 1);
  host.SetDouble(1, 0.5);  // "alpha SNR" on B
  host.SetInt(4, 40);      // and the history length
  host.ClearCalls();

  host.SetInt(kButtonA, 1);
  // Only the values that differ are changed and notified: every handler tests for equality.
  EXPECT_EQ((std::vector<Label>{{kButtonB, "Preset B"}, {kButtonA, "Preset A [Active]"}}),
            LabelUpdates(host));
  EXPECT_EQ((std::vector<int32_t>{1, 4}), Notifications(host));
  EXPECT_DOUBLE_EQ(0.97, host.GetDouble(1));
  EXPECT_EQ(kDefaultHistory, host.GetInt(4));

  host.SetInt(kButtonB, 1);
  EXPECT_DOUBLE_EQ(0.5, host.GetDouble(1));
  EXPECT_EQ(40, host.GetInt(4));
}

TEST_F(PresetsTest, ModelThenStoredShapeValues) {
  // On B: the user-set model with its own mu and n. Coming back, the model is applied first and
  // the stored shape values after it, so they are not lost to the model's fixed ones.
  host.SetInt(kButtonB, 1);
  host.SetInt(5, 0);
  host.SetDouble(2, 3.25);
  host.SetDouble(3, 0.75);
  host.SetInt(kButtonA, 1);
  EXPECT_EQ(1, host.GetInt(5));
  EXPECT_DOUBLE_EQ(1.74, host.GetDouble(2));
  host.ClearCalls();

  host.SetInt(kButtonB, 1);
  EXPECT_EQ(0, host.GetInt(5));
  EXPECT_DOUBLE_EQ(3.25, host.GetDouble(2));
  EXPECT_DOUBLE_EQ(0.75, host.GetDouble(3));
  EXPECT_EQ((std::vector<int32_t>{5, 2, 3}), Notifications(host));
}

TEST_F(PresetsTest, FrameSizeOfAPresetIsLimitedByTheHostFrame) {
  host.SetDouble(1, 0.8);  // on A, with N = 1024
  host.SetInt(kButtonB, 1);
  host.FrameSizeChanged(512, 1);
  ASSERT_EQ(512, host.GetInt(0));

  host.SetInt(kButtonA, 1);
  EXPECT_EQ(512, host.GetInt(0));
  EXPECT_DOUBLE_EQ(0.8, host.GetDouble(1));
}

TEST_F(PresetsTest, OddShelvingOrderAppliedFilterAsWhenSetDirectly) {
  host.SetInt(kButtonB, 1);
  SetTriple(host, 25, 300.0, 9.0, 7.0);
  host.SetInt(kButtonA, 1);
  ASSERT_EQ(4.0, Triple(host, 25)[2]);
  host.ResetState();
  Render(host, 3);  // the switch below must start the processing afresh
  host.SetInt(kButtonB, 1);
  EXPECT_EQ((std::vector<double>{300.0, 9.0, 7.0}), Triple(host, 25));

  // The seventh order, applied from the preset, filters exactly as when set by the user.
  HostedEffect direct(TestLibrary(), HostConfig{});
  HostedEffect plain(TestLibrary(), HostConfig{});
  SetTriple(direct, 25, 300.0, 9.0, 7.0);
  direct.ResetState();
  plain.ResetState();
  const std::vector<double> applied = Render(host, 4);
  EXPECT_EQ(Render(direct, 4), applied);
  EXPECT_NE(Render(plain, 4), applied);  // the shelf acts on what is compared
}

// ---- SaveState

TEST_F(PresetsTest, SaveStateOfAFreshEffect) {
  host.ClearCalls();
  const Blocks saved = Save(host);
  std::vector<int32_t> sizes;
  for (const HostCall& call : host.calls()) {
    EXPECT_EQ(HOST_SAVE_BLOCK, call.code);
    sizes.push_back(call.a);
  }
  EXPECT_EQ((std::vector<int32_t>{4, 160, 160, 160, 4}), sizes);
  EXPECT_EQ(StateBlocks(kDefaultHistory, DefaultRecord(), EmptyRecord(), EmptyRecord(), 0), saved);
}

// ---- LoadState

TEST_F(PresetsTest, UnwrittenBlocksChangeNothing) {
  const Blocks before = Save(host);
  host.ClearCalls();

  host.LoadState();  // the host has no blocks to give

  std::vector<int32_t> sizes;
  for (const HostCall& call : host.calls()) {
    EXPECT_EQ(HOST_LOAD_BLOCK, call.code);
    sizes.push_back(call.a);
  }
  EXPECT_EQ((std::vector<int32_t>{4, 160, 160, 160, 4}), sizes);
  EXPECT_EQ(before, Save(host));
}

TEST_F(PresetsTest, LoadedHistoryLengthIsLimited) {
  struct Case {
    int32_t block, stored;
    bool notified;
  };
  const Case cases[] = {{0, 1, true}, {1000, 500, true}, {kDefaultHistory, kDefaultHistory, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    HostedEffect effect(TestLibrary(), HostConfig{});
    effect.loadBlocks = {IntBlock(c.block)};  // the other blocks are left unwritten
    effect.LoadState();
    EXPECT_EQ(c.stored, effect.GetInt(4));
    EXPECT_EQ(c.notified ? std::vector<int32_t>{4} : std::vector<int32_t>{}, Notifications(effect));
  }
}

TEST_F(PresetsTest, LoadingAnotherActivePresetAppliesItAndKeepsTheOthers) {
  PresetRecord a = DefaultRecord();
  a.alphaSnr = 0.5;
  a.reserved108 = 0x5EED;  // whatever a record carries comes back as it was
  PresetRecord c = DefaultRecord();
  c.alphaSnr = 0.25;
  c.speechModel = 3;
  c.sgLinear = 2.5;
  c.sgExponent = 1.0;
  c.kaiserParam = 20.0;
  c.hpFrequency = 30000.0;  // above fs / 2: limited when applied, kept in the record
  const Blocks loaded = StateBlocks(kDefaultHistory, a, EmptyRecord(), c, 2);
  host.ClearCalls();

  Load(host, loaded);

  EXPECT_EQ((std::vector<Label>{{kButtonA, "Preset A"}, {kButtonC, "Preset C [Active]"}}),
            LabelUpdates(host));
  EXPECT_DOUBLE_EQ(0.25, host.GetDouble(1));
  EXPECT_EQ(3, host.GetInt(5));
  EXPECT_DOUBLE_EQ(20.0, host.GetDouble(12));
  EXPECT_EQ(23999.0, Triple(host, 26)[0]);

  const Blocks saved = Save(host);
  ASSERT_EQ(5u, saved.size());
  EXPECT_EQ(loaded[1], saved[1]);  // A as loaded, not the running settings
  EXPECT_EQ(loaded[2], saved[2]);
  EXPECT_EQ(23999.0, RecordOf(saved[3]).hpFrequency);  // C: the running settings
  EXPECT_EQ(IntBlock(2), saved[4]);
}

TEST_F(PresetsTest, LoadedIndexThatIsActiveOrNamesNoPresetAppliesNothing) {
  PresetRecord other = DefaultRecord();
  other.alphaSnr = 0.5;
  for (int32_t index : {0, 3, -1, std::numeric_limits<int32_t>::min()}) {
    SCOPED_TRACE(index);
    HostedEffect effect(TestLibrary(), HostConfig{});
    Load(effect, StateBlocks(kDefaultHistory, other, other, other, index));
    EXPECT_TRUE(LabelUpdates(effect).empty());
    EXPECT_TRUE(Notifications(effect).empty());
    EXPECT_DOUBLE_EQ(0.97, effect.GetDouble(1));
    EXPECT_EQ(IntBlock(0), Save(effect).back());  // A is still the active preset
  }
}

TEST_F(PresetsTest, NonsenseInALoadedRecordIsLimitedOrIgnored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  PresetRecord bad{};
  bad.internalFrameSize = std::numeric_limits<int32_t>::min();
  bad.alphaSnr = nan;
  bad.gainTimeSmooth = inf;
  bad.sgLinear = -inf;
  bad.sgExponent = nan;
  bad.historyLength = -7;
  bad.speechModel = 77;  // list values are stored as they come
  bad.outputGainDb = nan;
  bad.biasFactor = 1e300;
  bad.kaiserParam = -5.0;
  bad.psdSmoothing = 100;
  bad.gainSmoothing = 100;
  bad.lowThresholdDb = -inf;
  bad.irTimeSmooth = 2.0;
  bad.transientSeconds = nan;
  bad.shelvingPosition = 0;
  bad.lpFrequency = nan;
  bad.lpGainDb = 0.0;
  bad.lpOrder = -3;
  bad.hpFrequency = 1000.0;
  bad.hpGainDb = 3.0;
  bad.hpOrder = 1000;
  Load(host, StateBlocks(0, EmptyRecord(), bad, EmptyRecord(), 1));

  EXPECT_EQ(16, host.GetInt(0));
  EXPECT_DOUBLE_EQ(0.97, host.GetDouble(1));  // non-finite: ignored
  EXPECT_DOUBLE_EQ(0.99, host.GetDouble(20));
  EXPECT_DOUBLE_EQ(6.0, host.GetDouble(7));
  EXPECT_EQ(1, host.GetInt(4));
  EXPECT_DOUBLE_EQ(50.0, host.GetDouble(9));
  EXPECT_DOUBLE_EQ(0.0, host.GetDouble(12));
  EXPECT_DOUBLE_EQ(1.0, host.GetDouble(21));
  EXPECT_EQ((std::vector<double>{50.0, 0.0, 4.0}), Triple(host, 25));  // NaN in it: ignored
  EXPECT_EQ((std::vector<double>{1000.0, 3.0, 10.0}), Triple(host, 26));
  host.ResetState();
  for (double y : Render(host, 4)) ASSERT_TRUE(std::isfinite(y));
}

TEST_F(PresetsTest, SavedStateRestoresSettingsAndAudioInAFreshEffect) {
  // A and B both hold settings of their own; B is active when the state is saved.
  host.SetDouble(1, 0.9);
  host.SetInt(19, 3);
  host.SetInt(kButtonB, 1);
  host.SetInt(0, 512);
  host.SetInt(4, 40);
  host.SetInt(5, 4);
  host.SetDouble(7, -3.0);
  host.SetDouble(12, 16.0);
  host.SetInt(24, 1);
  SetTriple(host, 25, 200.0, 6.0, 3.0);
  SetTriple(host, 26, 5000.0, -4.0, 5.0);
  host.SetDouble(22, 0.1);
  Render(host, 2);
  const Blocks saved = Save(host);

  HostedEffect fresh(TestLibrary(), HostConfig{});
  Load(fresh, saved);

  EXPECT_EQ(PresetValues(host), PresetValues(fresh));
  EXPECT_EQ(saved, Save(fresh));
  // Both started afresh by the host, the two effects process alike to the last bit.
  host.ResetState();
  fresh.ResetState();
  const std::vector<double> output = Render(host, 6);
  EXPECT_EQ(output, Render(fresh, 6));
  EXPECT_NE(std::vector<double>(output.size(), 0.0), output);
  // And preset A came along: switching to it in both gives the same settings again.
  host.SetInt(kButtonA, 1);
  fresh.SetInt(kButtonA, 1);
  EXPECT_DOUBLE_EQ(0.9, fresh.GetDouble(1));
  EXPECT_EQ(PresetValues(host), PresetValues(fresh));
}

TEST_F(PresetsTest, HostRestoresAStateSavedWithTheFreshEffectsActivePreset) {
  // Saved with A active, which a fresh effect has active too: LoadState alone applies nothing,
  // the host's restore brings the running settings back.
  host.SetInt(0, 256);
  host.SetDouble(1, 0.8);
  host.SetInt(5, 0);
  host.SetDouble(2, 2.0);
  SetTriple(host, 26, 4000.0, -6.0, 3.0);
  const Blocks saved = Save(host);

  HostedEffect fresh(TestLibrary(), HostConfig{});
  RestoreState(fresh, saved);

  EXPECT_EQ(PresetValues(host), PresetValues(fresh));
  EXPECT_EQ(saved, Save(fresh));
  host.ResetState();
  fresh.ResetState();
  EXPECT_EQ(Render(host, 4), Render(fresh, 4));
}

}  // namespace
