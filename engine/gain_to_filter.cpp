// Placeholder until the gain-to-filter stage lands.
#include "host/plug_in.h"

void PlugIn::GainToImpulseResponse(int) {}
