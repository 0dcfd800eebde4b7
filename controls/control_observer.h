// What the controls tell their binding: the binding turns each report into what its host must
// hear (for Korvan, a host call). The reports come in the order the binding is to pass them on.
#pragma once

#include <cstdint>

class ControlObserver {
 public:
  // Control id took a new value (the stored one may be limited). The binding's answer is
  // handed back: "Bypass" and the band weights switch return it from their change.
  virtual int32_t ValueChanged(int32_t id) = 0;
  // Control id shows a new label.
  virtual void LabelChanged(int32_t id, const char* label) = 0;
  // Control id is enabled or disabled.
  virtual void EnabledChanged(int32_t id, bool enabled) = 0;
  // The engine has count channels now: the binding's inputs and outputs follow.
  virtual void ChannelCountChanged(int32_t count) = 0;

 protected:
  ~ControlObserver() = default;
};

// Where the saved state goes and comes from: a sequence of blocks, each of a fixed size. Load
// fills data with the next stored block, or leaves it as it is when none is left.
class StateBlocks {
 public:
  virtual void Save(const void* data, int32_t size) = 0;
  virtual void Load(void* data, int32_t size) = 0;

 protected:
  ~StateBlocks() = default;
};
