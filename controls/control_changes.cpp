// Placeholder until the control changes land: every id is unhandled.
#include "host/plug_in.h"

int32_t PlugIn::SetControlValue(int32_t id, void*) { return id; }
int32_t PlugIn::GetControlValue(int32_t, void*) { return 0; }
int32_t PlugIn::StepControlValue(int32_t, int32_t, int32_t, void*) { return 0; }
int32_t PlugIn::AlgorithmReset() { return 0; }
void PlugIn::DesignShelf(Shelf) {}
