// Placeholder until presets and the saved state land.
#include "host/plug_in.h"

void PlugIn::SelectPreset(int32_t) {}
void PlugIn::StorePreset(int32_t) {}
void PlugIn::ApplyPreset(int32_t) {}
void PlugIn::SaveState() {}
void PlugIn::LoadState() {}
