// Placeholder until the control catalogue lands: registers nothing.
#include "host/plug_in.h"

void PlugIn::DefineControls() {}
void PlugIn::RefreshHistoryLabel() {}
