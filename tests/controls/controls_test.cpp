// The controls over an engine, without any host: what a change does to the engine and what it
// reports, in order.
#include "controls/controls.h"
#include "controls/preset_fields.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Every report as text, in order.
class Recorder : public ControlObserver {
 public:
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
  std::vector<std::string> reports;
};

struct Effect {
  explicit Effect(int32_t rate, int32_t maxFrameSize = 4096) {
    engine.settings = DefaultSettings(rate);
    engine.Allocate();
    controls.maxFrameSize = maxFrameSize;
  }
  Engine engine;
  Recorder recorder;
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
  const Case cases[] = {{4096, 300, 512},
                        {4096, 8, 16},
                        {1024, 5000, 1024},
                        {32768, 30000, 16384},
                        {4096, 4096, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxFrameSize << " " << c.request);
    Effect effect(44100, c.maxFrameSize);
    effect.engine.frameCounter = 7;
    EXPECT_EQ(0, effect.controls.SetNumber(0, c.request));
    EXPECT_EQ(c.N, effect.engine.settings.internalFrameSize);
    EXPECT_EQ(c.N + 1, effect.engine.settings.binCount);
    EXPECT_EQ(0, effect.engine.frameCounter);  // even a rebuild at the same N restarts the count
    EXPECT_TRUE(effect.engine.Ready());
    ASSERT_EQ(2u, effect.recorder.reports.size());
    EXPECT_EQ("label 4 " + HistoryLabel(44100, c.N), effect.recorder.reports[0]);
    EXPECT_EQ("value 0", effect.recorder.reports[1]);
  }
  Effect effect(44100);
  effect.engine.frameCounter = 7;
  effect.controls.SetNumber(0, 1024);  // the current N: nothing happens
  EXPECT_EQ(7, effect.engine.frameCounter);
  EXPECT_TRUE(effect.recorder.reports.empty());
}

TEST(Controls, LeavingBypassPassesTheFirstFrameAtUnity) {
  Effect effect(16000);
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
  EXPECT_DOUBLE_EQ(std::pow(10.0, 2.4), effect.engine.settings.outputGain);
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
  saved.controls.SetNumber(1, 0.6);
  const std::vector<uint8_t> bytes = saved.controls.SaveStateBytes();
  ASSERT_EQ(4 + 3 * sizeof(PresetRecord) + 4, bytes.size());

  Effect restored(16000);
  restored.controls.LoadStateBytes(bytes);
  EXPECT_EQ(1, restored.controls.activePreset);
  EXPECT_EQ(0.6, restored.controls.Number(1));  // B holds the running settings of the save
  restored.controls.SetNumber(27, 1);
  EXPECT_EQ(0.8, restored.controls.Number(1));
}

}  // namespace

namespace {

TEST(Catalogue, PresetsCarryExactlyTheControlsMarkedForThem) {
  std::vector<int32_t> marked, carried;
  for (int32_t id = 0; id < 32; ++id) {
    const ControlInfo* control = FindControl(id);
    if (control != nullptr && control->inPresets) marked.push_back(id);
  }
  for (const PresetField& field : kPresetFields) carried.push_back(field.id);
  std::sort(carried.begin(), carried.end());
  EXPECT_EQ(marked, carried);
}

}  // namespace
