// The accessors of a settings set's target over a Controls: for the bindings that drive the
// engine directly (LV2, Python, the tools).
#pragma once

#include "binding/settings_application.h"

class Controls;

class ControlsTarget : public SettingsTarget {
 public:
  explicit ControlsTarget(Controls& controls) : controls_(controls) {}
  void SetInt(int32_t id, int32_t value) override;
  void SetDouble(int32_t id, double value) override;
  int32_t GetInt(int32_t id) override;
  double GetDouble(int32_t id) override;

 private:
  Controls& controls_;
};
