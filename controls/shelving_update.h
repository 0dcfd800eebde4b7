// The change of a shelving filter's frequency, gain and order from the host's three doubles.
#pragma once

#include "host/plug_in.h"

// Tests the three components against the stored ones, limits and stores the ones that differ,
// writing the limited values back into the caller's doubles, rebuilds the section states when
// the section count changes, and redesigns the filter. Returns whether anything changed; the
// caller sends the notification.
bool UpdateShelf(PlugIn& effect, Shelf shelf, double value[3]);
