// Restoring a saved state into an effect, as a host that keeps its controls' values does.
//
// LoadState applies the saved active preset only when its index differs from the effect's own
// active preset. A fresh effect's is A, so a project saved with A active would come back with the
// construction defaults and the user's settings lost; the Korvan host avoids that by restoring
// the value controls itself. RestoreState does the same from the active preset's record, which
// SaveState fills with the running settings.
#pragma once

#include <cstdint>
#include <vector>

#include "xarphost/hosting/hosted_effect.h"

// Hands blocks to the effect's LoadState, then sets every setting of the saved active preset's
// record through SetControlValue, in the order the effect applies a preset. Blocks that are not
// the five VoxClean blocks, or name no valid non-empty active preset, are only loaded. The host
// still calls ResetState before it streams.
void RestoreState(HostedEffect& host, const std::vector<std::vector<uint8_t>>& blocks);
