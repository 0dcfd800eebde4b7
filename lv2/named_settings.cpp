/*
 * Copies each settings set into plain standard types, keeping the order of sets and entries.
 */
#include "lv2/named_settings.h"

#include "xarphost/settings_sets.h"

std::vector<NamedSetting> NamedSettings() {
  std::vector<NamedSetting> sets;
  for (const SettingsSet& set : SettingsSets()) {
    // The empty braces are frameSizes and values, which the loops below fill.
    NamedSetting named{set.name, set.description, {}, set.historySeconds, {}};
    for (const FrameSizeAtRate& size : set.frameSizes)
      named.frameSizes.emplace_back(size.sampleRate, size.frameSize);
    for (const SettingEntry& entry : set.entries)
      named.values.emplace_back(entry.controlId, entry.value);
    sets.push_back(named);
  }
  return sets;
}
