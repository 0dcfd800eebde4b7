// Placeholder until the gain rules land.
#include "host/plug_in.h"

void PlugIn::ComputeSnrs(int) {}
void PlugIn::ComputeCommonAmplitude() {}
void PlugIn::ComputeChannelGain(int) {}
void PlugIn::UpdateCleanPower(int) {}
