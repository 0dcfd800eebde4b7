// The controls' reports of an LV2 plug-in's effect: nobody hears them, since the host owns the
// ports and shows their values itself.
#pragma once

#include "controls/control_observer.h"

class UnheardReports : public ControlObserver {
 public:
  int32_t ValueChanged(int32_t) override { return 0; }
  void LabelChanged(int32_t, const char*) override {}
  void EnabledChanged(int32_t, bool) override {}
  void ChannelCountChanged(int32_t) override {}
};
