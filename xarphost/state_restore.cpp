// RestoreState: the saved state, then the running settings of its active preset.
#include "xarphost/state_restore.h"

#include <cstring>

#include "controls/preset_record.h"
#include "xarphost/state_file.h"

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

void SetInt(HostedEffect& host, int32_t id, int32_t value) {
  host.SetControlValue(id, &value);
}

void SetDouble(HostedEffect& host, int32_t id, double value) {
  host.SetControlValue(id, &value);
}

void SetTriple(HostedEffect& host, int32_t id, double frequency, double gainDb, int32_t order) {
  double triple[3] = {frequency, gainDb, static_cast<double>(order)};
  host.SetControlValue(id, triple);
}

}  // namespace

void RestoreState(HostedEffect& host, const std::vector<std::vector<uint8_t>>& blocks) {
  host.loadBlocks.assign(blocks.begin(), blocks.end());
  host.LoadState();
  PresetRecord p;
  if (!ActiveRecord(blocks, p)) return;
  // Values the effect already holds are equal and change nothing.
  SetInt(host, 0, p.internalFrameSize);
  SetDouble(host, 1, p.alphaSnr);
  SetDouble(host, 20, p.gainTimeSmooth);
  SetInt(host, 5, p.speechModel);
  SetDouble(host, 2, p.sgLinear);
  SetDouble(host, 3, p.sgExponent);
  SetInt(host, 4, p.historyLength);
  SetDouble(host, 7, p.outputGainDb);
  SetDouble(host, 9, p.biasFactor);
  SetDouble(host, 12, p.kaiserParam);
  SetInt(host, 14, p.psdSmoothing);
  SetInt(host, 19, p.gainSmoothing);
  SetDouble(host, 18, p.lowThresholdDb);
  SetDouble(host, 21, p.irTimeSmooth);
  SetDouble(host, 22, p.transientSeconds);
  SetInt(host, 24, p.shelvingPosition);
  SetTriple(host, 25, p.lpFrequency, p.lpGainDb, p.lpOrder);
  SetTriple(host, 26, p.hpFrequency, p.hpGainDb, p.hpOrder);
}
