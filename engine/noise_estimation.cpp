// Placeholder until the noise estimate lands.
#include "host/plug_in.h"

void PlugIn::EstimateNoise(int) {}
