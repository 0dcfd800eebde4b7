// The controls over an engine, without any host: what a change does to the engine and what it
// reports, in order.
#include "controls/controls.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/preset_fields.h"
#include "gtest/gtest.h"

namespace {

// Every report as text, in order.
class Recorder : public ControlObserver {
 public:
  // Reports are formatted as short strings, so a whole sequence can be compared with one literal
  // list such as "value 8", "value 8", "value 8".
  int32_t ValueChanged(int32_t id) override {
    reports.push_back("value " + std::to_string(id));
    return 0;
  }
  void LabelChanged(int32_t id, const char* label) override {
    reports.push_back("label " + std::to_string(id) + " " + label);
  }
  void EnabledChanged(int32_t id, bool enabled) override {
    reports.push_back("enabled " + std::to_string(id) + (enabled ? " on" : " off"));
  }
  void ChannelCountChanged(int32_t count) override {
    reports.push_back("channels " + std::to_string(count));
  }
  // Nothing clears this list: a test that makes several changes to one effect sees all their
  // reports since construction.
  std::vector<std::string> reports;
};

// An engine at the given rate with controls bound to it and to a recorder. The constructor makes
// no change through the controls, so reports start empty.
struct Effect {
  explicit Effect(int32_t rate, int32_t maxFrameSize = 4096) {
    // Allocate takes no arguments, so the settings have to be in the engine before it is called.
    engine.settings = DefaultSettings(rate);
    engine.Allocate();
    controls.maxFrameSize = maxFrameSize;
  }
  Engine engine;
  Recorder recorder;
  // Declared last because it is built from the two members above, which must be constructed before
  // it and destroyed after it.
  Controls controls{engine, recorder};
};

using Reports = std::vector<std::string>;

TEST(Controls, StartWithEmptyPresetsAndAActive) {
  Effect effect(48000);
  for (const PresetRecord& preset : effect.controls.presets) EXPECT_EQ(1, preset.empty);
  EXPECT_EQ(0, effect.controls.activePreset);
  EXPECT_EQ("Preset A [Active]", effect.controls.Label(27));
  EXPECT_EQ("PSD Est History Len (23 - 71)", effect.controls.Label(4));
}

TEST(Controls, FrameSizeIsLimitedAndRoundedAndReported) {
  struct Case {
    int32_t maxFrameSize, request, N;
  };
  // 300 becomes 512, not the nearer 256, so rounding goes up. 8 is raised to the floor of 16, 5000
  // is cut to the instance's limit of 1024, and 30000 ends at 16384 although the instance would
  // allow 32768.
  const Case cases[] = {{4096, 300, 512},
                        {4096, 8, 16},
                        {1024, 5000, 1024},
                        {32768, 30000, 16384},
                        {4096, 4096, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxFrameSize << " " << c.request);
    Effect effect(44100, c.maxFrameSize);
    // A count that is not zero makes the restart visible.
    effect.engine.frameCounter = 7;
    EXPECT_EQ(0, effect.controls.SetNumber(0, c.request));
    EXPECT_EQ(c.N, effect.engine.settings.internalFrameSize);
    EXPECT_EQ(c.N + 1, effect.engine.settings.binCount);
    EXPECT_EQ(0, effect.engine.frameCounter);  // even a rebuild at the same N restarts the count
    EXPECT_TRUE(effect.engine.Ready());
    ASSERT_EQ(2u, effect.recorder.reports.size());
    // The history label depends on the rate and N, and its report comes before that of the frame
    // size itself.
    EXPECT_EQ("label 4 " + HistoryLabel(44100, c.N), effect.recorder.reports[0]);
    EXPECT_EQ("value 0", effect.recorder.reports[1]);
  }
  Effect effect(44100);
  effect.engine.frameCounter = 7;
  // The request is compared as given, before limiting: 5000 under a limit of 1024 also ends at N =
  // 1024 but rebuilds, while 1024 itself is skipped.
  effect.controls.SetNumber(0, 1024);  // the current N: nothing happens
  EXPECT_EQ(7, effect.engine.frameCounter);
  EXPECT_TRUE(effect.recorder.reports.empty());
}

TEST(Controls, LeavingBypassPassesTheFirstFrameAtUnity) {
  Effect effect(16000);
  // Cleared first, so that a 1 further down can only come from a change of control 8.
  effect.engine.unityFirstFrame = 0;
  effect.controls.SetNumber(8, 1);
  EXPECT_EQ(0, effect.engine.unityFirstFrame);
  effect.controls.SetNumber(8, 0);
  EXPECT_EQ(1, effect.engine.unityFirstFrame);
  effect.engine.unityFirstFrame = 0;
  effect.controls.SetNumber(8, 0);  // no equality test: set again
  EXPECT_EQ(1, effect.engine.unityFirstFrame);
  EXPECT_EQ((Reports{"value 8", "value 8", "value 8"}), effect.recorder.reports);
}

// Choosing a model with fixed shapes writes them into controls 2 and 3 and disables both; the user
// model enables them again. Reports run from the dependent values to the enabled states and end
// with the control that was changed.
TEST(Controls, ModelChangeReportsShapesEnabledStatesAndTheModel) {
  Effect effect(16000);
  effect.controls.SetNumber(5, MODEL_SG_LAPLACE);
  EXPECT_EQ(2.5, effect.controls.Number(2));
  EXPECT_EQ(1.0, effect.controls.Number(3));
  EXPECT_EQ((Reports{"value 2", "value 3", "enabled 2 off", "enabled 3 off", "value 5"}),
            effect.recorder.reports);
  EXPECT_FALSE(effect.controls.Enabled(2));
  effect.controls.SetNumber(5, MODEL_SG_USER);
  EXPECT_TRUE(effect.controls.Enabled(3));
}

TEST(Controls, NumbersAreLimitedAndNonFiniteOnesIgnored) {
  Effect effect(16000);
  effect.controls.SetNumber(7, 100.0);
  EXPECT_EQ(48.0, effect.controls.Number(7));
  // The control holds decibels and the engine a linear factor: 48 dB gives 10^(48/20) = 10^2.4,
  // about 251.2.
  EXPECT_DOUBLE_EQ(std::pow(10.0, 2.4), effect.engine.settings.outputGain);
  // NaN compares false with both limits, so limiting alone would not stop it; the earlier 48 has
  // to survive.
  effect.controls.SetNumber(7, NAN);
  EXPECT_EQ(48.0, effect.controls.Number(7));
  effect.controls.SetNumber(13, 3.9);  // integers are truncated
  EXPECT_EQ(3, effect.engine.settings.channelCount);
  EXPECT_EQ("channels 3", effect.recorder.reports.back());
  EXPECT_TRUE(std::isnan(effect.controls.Number(25)));  // a triple is no number
  EXPECT_EQ(99, effect.controls.SetNumber(99, 1.0));    // unknown id
}

TEST(Controls, SavedStateBytesRestoreThePresetsOfAnotherEffect) {
  Effect saved(16000);
  saved.controls.SetNumber(1, 0.8);
  saved.controls.SetNumber(28, 1);  // A stores alpha 0.8; B becomes active (empty: kept)
  // This changes only the running settings. Preset B receives 0.6 when the state is saved, which
  // is why the restored effect starts at 0.6.
  saved.controls.SetNumber(1, 0.6);
  const std::vector<uint8_t> bytes = saved.controls.SaveStateBytes();
  ASSERT_EQ(4 + 3 * sizeof(PresetRecord) + 4, bytes.size());

  Effect restored(16000);
  restored.controls.LoadStateBytes(bytes);
  EXPECT_EQ(1, restored.controls.activePreset);
  EXPECT_EQ(0.6, restored.controls.Number(1));  // B holds the running settings of the save
  // Going back to A loads its stored 0.8 over the running 0.6.
  restored.controls.SetNumber(27, 1);
  EXPECT_EQ(0.8, restored.controls.Number(1));
}

}  // namespace

namespace {

TEST(Catalogue, PresetsCarryExactlyTheControlsMarkedForThem) {
  std::vector<int32_t> marked, carried;
  // Ids are visited in ascending order, so marked is already sorted and only carried needs
  // sorting. A marked control with an id of 32 or more would need a higher bound here.
  for (int32_t id = 0; id < 32; ++id) {
    const ControlInfo* control = FindControl(id);
    if (control != nullptr && control->inPresets) marked.push_back(id);
  }
  for (const PresetField& field : kPresetFields) carried.push_back(field.id);
  std::sort(carried.begin(), carried.end());
  // Comparing whole vectors also catches a field listed twice, which a comparison of sets would
  // miss.
  EXPECT_EQ(marked, carried);
}

}  // namespace

namespace {

// Every control of the catalogue, registered and hidden.
std::vector<const ControlInfo*> AllControls() {
  std::vector<const ControlInfo*> all;
  for (int i = 0; i < ShownControlCount(); ++i) all.push_back(&ShownControl(i));
  for (int i = 0; i < HiddenControlCount(); ++i) all.push_back(&HiddenControl(i));
  return all;
}

TEST(Catalogue, EverySymbolIsSnakeCaseAndFindsItsControlAlone) {
  std::vector<std::string> seen;
  for (const ControlInfo* control : AllControls()) {
    // Component -1 stands for the control as a whole; 0 to 2 are the parts of a triple.
    std::vector<std::pair<std::string, int>> symbols = {{control->symbol, -1}};
    for (int k = 0; control->components != nullptr && k < 3; ++k)
      symbols.emplace_back(control->components[k].symbol, k);
    for (const auto& [symbol, component] : symbols) {
      SCOPED_TRACE(symbol);
      EXPECT_EQ(std::string::npos,
                symbol.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"));
      // One list serves the whole catalogue, so a component's symbol may not repeat that of any
      // control either.
      EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), symbol));
      seen.push_back(symbol);
      // -2 is neither -1 nor a component index, so a lookup that leaves the output unwritten fails
      // below.
      int found = -2;
      EXPECT_EQ(control, FindControlBySymbol(symbol, &found));
      EXPECT_EQ(component, found);
    }
  }
  // Lookup goes by symbol alone: a display name and an empty string both find nothing.
  EXPECT_EQ(nullptr, FindControlBySymbol("Gain Out [dB]"));
  EXPECT_EQ(nullptr, FindControlBySymbol(""));
}

// The catalogue's limits are the ones the changes hold a value to: beyond them a value reads
// back at the limit.
TEST(Catalogue, ValuesBeyondTheLimitsReadBackAtThem) {
  constexpr int32_t kRate = 16000;
  for (const ControlInfo* control : AllControls()) {
    const bool sized = control->rebuilds && control->presentation != Presentation::Button;
    const bool clamped = control->doubleField != nullptr || sized || control->components;
    if (!clamped) continue;  // switches and lists take their values as they come
    // Runs once with -1 for a plain control, or with 0, 1 and 2 for a triple.
    for (int component = control->components ? 0 : -1; component < (control->components ? 3 : 0);
         ++component) {
      SCOPED_TRACE(std::string(control->symbol) + " " + std::to_string(component));
      const ValueLimits limits = LimitsOf(*control, component, kRate);
      for (const double limit : {limits.lowest, limits.highest}) {
        // An infinite limit has no value beyond it to try.
        if (std::isinf(limit)) continue;
        // Each limit gets a fresh effect, so no earlier change affects the result, and the largest
        // frame size keeps the instance's own limit from cutting in first.
        Effect effect(kRate, kMaxFrameSize);
        const double beyond = limit == limits.lowest ? limit - 1e6 : limit + 1e6;
        if (component < 0) {
          effect.controls.SetNumber(control->id, beyond);
          EXPECT_EQ(limit, effect.controls.Number(control->id));
        } else {
          double triple[3] = {};
          // The current triple is read first so that only the component under test moves.
          effect.controls.GetValue(control->id, triple);
          triple[component] = beyond;
          effect.controls.SetValue(control->id, triple);
          effect.controls.GetValue(control->id, triple);
          EXPECT_EQ(limit, triple[component]);
        }
      }
    }
  }
  // Half the rate less 1 Hz: 16000 / 2 - 1 = 7999.
  EXPECT_EQ(kRate / 2 - 1, LimitsOf(*FindControl(26), 0, kRate).highest);
  // At a rate of 3, integer division gives 3 / 2 - 1 = 0, which is raised to 1.
  EXPECT_EQ(1.0, LimitsOf(*FindControl(25), 0, 3).highest);  // a nonsensical rate leaves 1 Hz
}

// A streaming binding makes every change that is not marked as rebuilding in the middle of a
// stream: such a change must neither restart the estimates nor move the engine's storage.
TEST(Catalogue, ChangesNotMarkedAsRebuildingKeepTheRunningEngine) {
  for (const ControlInfo* control : AllControls()) {
    for (int component = control->components ? 0 : -1; component < (control->components ? 3 : 0);
         ++component) {
      if (ChangeRebuilds(*control, component) || control->form == ValueForm::BandInts) continue;
      SCOPED_TRACE(std::string(control->symbol) + " " + std::to_string(component));
      Effect effect(16000);
      effect.engine.frameCounter = 7;
      // Storage that was allocated anew would normally show as another address, and restarted
      // estimates as a count other than 7.
      const double* storage = effect.engine.storage.Data();
      if (control->form == ValueForm::Bands) {
        // Only the first band gets 3.0; the remaining elements are zero.
        double gains[kBandCount] = {3.0};
        effect.controls.SetValue(control->id, gains);
      } else if (component >= 0) {
        double triple[3] = {};
        effect.controls.GetValue(control->id, triple);
        triple[component] += 1.0;
        effect.controls.SetValue(control->id, triple);
      } else {
        // One step from the current value, so the request differs from what the engine already
        // holds.
        effect.controls.SetNumber(control->id, effect.controls.Number(control->id) + 1.0);
      }
      EXPECT_EQ(7, effect.engine.frameCounter);
      EXPECT_EQ(storage, effect.engine.storage.Data());
    }
  }
}

}  // namespace
