// The three presets A, B and C, switching between them, and the saved state: five blocks holding
// the history length, the three preset records and the active index.
//
// Applying a preset sends every stored value through the handler of its control, so a preset
// gets exactly the limits, rebuilds and reports of a change made by the user, and a loaded record
// that holds nonsense (out-of-range or non-finite values) is made safe there.
#include <cstring>

#include "controls/controls.h"
#include "controls/preset_fields.h"

namespace {

bool IsPresetIndex(int32_t index) {
  return index >= 0 && index < kPresetCount;
}

// StateBlocks over one run of bytes.
class ByteBlocks : public StateBlocks {
 public:
  explicit ByteBlocks(std::vector<uint8_t>* out) : out_(out) {}
  ByteBlocks(const uint8_t* in, size_t size) : in_(in), left_(size) {}
  void Save(const void* data, int32_t size) override {
    if (size <= 0) return;
    const size_t end = out_->size();
    out_->resize(end + static_cast<size_t>(size));
    std::memcpy(out_->data() + end, data, static_cast<size_t>(size));
  }
  void Load(void* data, int32_t size) override {
    if (size < 0 || static_cast<size_t>(size) > left_) return;
    std::memcpy(data, in_, static_cast<size_t>(size));
    in_ += size;
    left_ -= static_cast<size_t>(size);
  }

 private:
  std::vector<uint8_t>* out_ = nullptr;
  const uint8_t* in_ = nullptr;
  size_t left_ = 0;
};

}  // namespace

void Controls::ShowPresetLabel(int32_t index, bool active) {
  const char* const inactive[kPresetCount] = {"Preset A", "Preset B", "Preset C"};
  const char* const shown[kPresetCount] = {"Preset A [Active]", "Preset B [Active]",
                                           "Preset C [Active]"};
  observer_.LabelChanged(27 + index, active ? shown[index] : inactive[index]);
}

void Controls::SelectPreset(int32_t index) {
  if (!IsPresetIndex(index) || index == activePreset) return;
  // The running settings go into the preset left, the chosen one is applied.
  ShowPresetLabel(activePreset, false);
  StorePreset(activePreset);
  activePreset = index;
  ShowPresetLabel(index, true);
  ApplyPreset(index);
}

void Controls::StorePreset(int32_t index) {
  if (!IsPresetIndex(index)) return;
  PresetRecord& preset = presets[index];
  preset.empty = 0;
  // The reserved words keep what they hold.
  for (const PresetField& field : kPresetFields) {
    unsigned char value[kPresetValueSize];
    GetValue(field.id, value);
    StorePresetValue(preset, field, value);
  }
}

void Controls::ApplyPreset(int32_t index) {
  if (!IsPresetIndex(index)) return;
  // A copy: the handlers below must not see the record change under them.
  const PresetRecord preset = presets[index];
  if (preset.empty != 0) return;
  // Each value goes to its handler as a temporary, so whatever the handler writes back (a
  // clamped shelving triple) never reaches the preset record.
  for (const PresetField& field : kPresetFields) {
    unsigned char value[kPresetValueSize];
    PresetValueOf(preset, field, value);
    SetValue(field.id, value);
  }
  engine_.Reset();
}

void Controls::SaveState(StateBlocks& blocks) {
  // The binding copies each block during its call, so temporaries are enough.
  int32_t history = engine_.settings.historyLength;
  blocks.Save(&history, sizeof history);
  // The active preset's record is to hold the running settings.
  StorePreset(activePreset);
  for (PresetRecord& preset : presets) blocks.Save(&preset, sizeof preset);
  int32_t active = activePreset;
  blocks.Save(&active, sizeof active);
}

void Controls::LoadState(StateBlocks& blocks) {
  // The temporary starts from the current value, so a block left unwritten changes nothing. A
  // loaded length is then exactly a change of control 4: the same test on the unlimited value,
  // the same limits, history rebuild and report.
  int32_t history = engine_.settings.historyLength;
  blocks.Load(&history, sizeof history);
  if (history != engine_.settings.historyLength) SetInt(4, history);
  // Straight into the records; each value is limited when the record is applied.
  for (PresetRecord& preset : presets) blocks.Load(&preset, sizeof preset);
  int32_t loaded = activePreset;
  blocks.Load(&loaded, sizeof loaded);
  // An index outside 0..2 names no preset and is ignored. The running settings are not stored
  // here, so the loaded records stay as they were read.
  if (loaded == activePreset || !IsPresetIndex(loaded)) return;
  ShowPresetLabel(activePreset, false);
  activePreset = loaded;
  ShowPresetLabel(loaded, true);
  ApplyPreset(loaded);
}

std::vector<uint8_t> Controls::SaveStateBytes() {
  std::vector<uint8_t> bytes;
  ByteBlocks blocks(&bytes);
  SaveState(blocks);
  return bytes;
}

void Controls::LoadStateBytes(const std::vector<uint8_t>& bytes) {
  ByteBlocks blocks(bytes.data(), bytes.size());
  LoadState(blocks);
}
