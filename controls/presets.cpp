// The three presets A, B and C, switching between them, and the state the host keeps with its
// project: five blocks holding the history length, the three preset records and the active index.
//
// Applying a preset sends every stored value through the control handler of its control, so a
// preset gets exactly the limits, rebuilds and notifications of a change made by the user, and
// a loaded record that holds nonsense (out-of-range or non-finite values) is made safe there.
#include <cstring>

#include "host/plug_in.h"

namespace {

constexpr int kPresetCount = 3;

// The preset buttons and their labels, by preset index.
constexpr int32_t kPresetButtonIds[kPresetCount] = {27, 28, 29};
constexpr const char* kInactiveLabels[kPresetCount] = {"Preset A", "Preset B", "Preset C"};
constexpr const char* kActiveLabels[kPresetCount] = {"Preset A [Active]", "Preset B [Active]",
                                                     "Preset C [Active]"};

bool IsPresetIndex(int32_t index) {
  return index >= 0 && index < kPresetCount;
}

void ShowInactive(PlugIn& effect, int32_t index) {
  effect.UpdateControlLabel(kPresetButtonIds[index], kInactiveLabels[index]);
}

void ShowActive(PlugIn& effect, int32_t index) {
  effect.UpdateControlLabel(kPresetButtonIds[index], kActiveLabels[index]);
}

// Each value goes to its handler as a temporary, so whatever the handler writes back (a clamped
// shelving triple) never reaches the preset record.
void SetInt(PlugIn& effect, int32_t id, int32_t value) {
  effect.SetControlValue(id, &value);
}

void SetDouble(PlugIn& effect, int32_t id, double value) {
  effect.SetControlValue(id, &value);
}

void SetTriple(PlugIn& effect, int32_t id, double frequency, double gainDb, int32_t order) {
  double triple[3] = {frequency, gainDb, static_cast<double>(order)};
  effect.SetControlValue(id, triple);
}

}  // namespace

void PlugIn::SelectPreset(int32_t index) {
  if (!IsPresetIndex(index)) return;
  // 1.
  if (index == activePreset) return;
  // 2 to 6.
  ShowInactive(*this, activePreset);
  StorePreset(activePreset);
  activePreset = index;
  ShowActive(*this, index);
  ApplyPreset(index);
}

void PlugIn::StorePreset(int32_t index) {
  if (!IsPresetIndex(index)) return;
  PresetRecord& preset = presets[index];
  preset.empty = 0;
  preset.internalFrameSize = internalFrameSize;
  preset.alphaSnr = alphaSnr;
  preset.gainTimeSmooth = gainTimeSmooth;
  preset.sgLinear = sgLinear;
  preset.sgExponent = sgExponent;
  preset.historyLength = historyLength;
  preset.speechModel = speechModel;
  preset.outputGainDb = outputGainDb;
  preset.biasFactor = biasFactor;
  preset.kaiserParam = kaiserParam;
  preset.psdSmoothing = psdSmoothing;
  preset.gainSmoothing = gainSmoothing;
  preset.lowThresholdDb = lowThresholdDb;
  preset.irTimeSmooth = irTimeSmooth;
  preset.transientSeconds = transientSeconds;
  preset.shelvingPosition = shelvingPosition;
  preset.lpFrequency = lpShelf.frequency;
  preset.lpGainDb = lpShelf.gainDb;
  preset.lpOrder = lpShelf.order;
  preset.hpFrequency = hpShelf.frequency;
  preset.hpGainDb = hpShelf.gainDb;
  preset.hpOrder = hpShelf.order;
  // The reserved words keep what they hold.
}

void PlugIn::ApplyPreset(int32_t index) {
  if (!IsPresetIndex(index)) return;
  // A copy: the handlers below must not see the record change under them.
  const PresetRecord preset = presets[index];
  if (preset.empty != 0) return;
  // 1.
  SetInt(*this, 0, preset.internalFrameSize);
  // 2.
  SetDouble(*this, 1, preset.alphaSnr);
  SetDouble(*this, 20, preset.gainTimeSmooth);
  // 3. The model first, so that the stored shape values below replace the model's own.
  SetInt(*this, 5, preset.speechModel);
  // 4.
  SetDouble(*this, 2, preset.sgLinear);
  SetDouble(*this, 3, preset.sgExponent);
  // 5.
  SetInt(*this, 4, preset.historyLength);
  // 6.
  SetDouble(*this, 7, preset.outputGainDb);
  SetDouble(*this, 9, preset.biasFactor);
  SetDouble(*this, 12, preset.kaiserParam);
  // 7.
  SetInt(*this, 14, preset.psdSmoothing);
  SetInt(*this, 19, preset.gainSmoothing);
  // 8.
  SetDouble(*this, 18, preset.lowThresholdDb);
  SetDouble(*this, 21, preset.irTimeSmooth);
  SetDouble(*this, 22, preset.transientSeconds);
  // 9.
  SetInt(*this, 24, preset.shelvingPosition);
  // 10.
  SetTriple(*this, 25, preset.lpFrequency, preset.lpGainDb, preset.lpOrder);
  SetTriple(*this, 26, preset.hpFrequency, preset.hpGainDb, preset.hpOrder);
  // 11.
  ResetState();
}

void PlugIn::SaveState() {
  // 1. The host copies each block during its call, so temporaries are enough.
  int32_t history = historyLength;
  CallHost(HOST_SAVE_BLOCK, sizeof history, reinterpret_cast<intptr_t>(&history));
  // The active preset's record is to hold the running settings.
  StorePreset(activePreset);
  // 2 to 4.
  for (PresetRecord& preset : presets) {
    CallHost(HOST_SAVE_BLOCK, sizeof preset, reinterpret_cast<intptr_t>(&preset));
  }
  // 5.
  int32_t active = activePreset;
  CallHost(HOST_SAVE_BLOCK, sizeof active, reinterpret_cast<intptr_t>(&active));
}

void PlugIn::LoadState() {
  // 1. The temporary starts from the current value, so a block the host leaves unwritten
  // changes nothing. A loaded length is then exactly a change of control 4: the same test on
  // the unlimited value, the same limits, history rebuild and notification.
  int32_t history = historyLength;
  CallHost(HOST_LOAD_BLOCK, sizeof history, reinterpret_cast<intptr_t>(&history));
  if (history != historyLength) SetInt(*this, 4, history);
  // 2. Straight into the records; each value is limited when the record is applied.
  for (PresetRecord& preset : presets) {
    CallHost(HOST_LOAD_BLOCK, sizeof preset, reinterpret_cast<intptr_t>(&preset));
  }
  // 3.
  int32_t loaded = activePreset;
  CallHost(HOST_LOAD_BLOCK, sizeof loaded, reinterpret_cast<intptr_t>(&loaded));
  // 4. An index outside 0..2 names no preset and is ignored. The running settings are not
  // stored here, so the loaded records stay as they were read.
  if (loaded == activePreset || !IsPresetIndex(loaded)) return;
  ShowInactive(*this, activePreset);
  activePreset = loaded;
  ShowActive(*this, loaded);
  ApplyPreset(loaded);
}
