// RestoreState: the saved state, then the running settings of its active preset.
#include "xarphost/hosting/state_restore.h"

#include <cstring>

#include "controls/preset_fields.h"
#include "xarphost/hosting/state_file.h"

namespace {

// The active preset's record of a VoxClean state, or false when there is none to restore.
bool ActiveRecord(const std::vector<std::vector<uint8_t>>& blocks, PresetRecord& record) {
  if (!IsVoxCleanState(blocks)) return false;
  int32_t active = 0;
  std::memcpy(&active, blocks[4].data(), sizeof active);
  if (active < 0 || active > 2) return false;
  std::memcpy(&record, blocks[1 + active].data(), sizeof record);
  return record.empty == 0;
}

}  // namespace

void RestoreState(HostedEffect& host, const std::vector<std::vector<uint8_t>>& blocks) {
  host.loadBlocks.assign(blocks.begin(), blocks.end());
  host.LoadState();
  PresetRecord p;
  if (!ActiveRecord(blocks, p)) return;
  // Values the effect already holds are equal and change nothing.
  for (const PresetField& field : kPresetFields) {
    unsigned char value[kPresetValueSize];
    PresetValueOf(p, field, value);
    host.SetControlValue(field.id, value);
  }
}
