// PlugIn: the effect object the Korvan host receives. It is the KREffect layout (whose first
// word is the operation table) around one Engine and its Controls: the operations turn the
// host's calls into engine and control calls, and the controls' reports into host calls.
//
//   host/plug_in.cpp               construction, destruction, the frame-size check, Process,
//                                  the host calls and the controls' reports
//   host/pins.cpp                  effect name, pins, sample-rate and frame-size reports
//   host/control_registration.cpp  DefineControls: the catalogue as the host's records
//   host/control_operations.cpp    the host's control value, step and saved-state operations
//   host/operation_table.cpp       the table of operations
//
// Real-time safety: Process and everything under it allocates nothing, takes no lock and never
// calls the host. Every other operation may allocate and call the host, and must not overlap
// Process on the same object.
#pragma once

#include <cstdint>

#include "controls/controls.h"
#include "engine/engine.h"
#include "host/kr_effect.h"

constexpr int kEffectNameSize = 12;

class PlugIn;

// The controls' reports, passed on to the host as its calls.
class HostReports : public ControlObserver {
 public:
  explicit HostReports(PlugIn& effect) : effect_(effect) {}
  int32_t ValueChanged(int32_t id) override;                  // HOST_CONTROL_CHANGED
  void LabelChanged(int32_t id, const char* label) override;  // HOST_UPDATE_CONTROL, label
  void EnabledChanged(int32_t id, bool enabled) override;     // HOST_UPDATE_CONTROL, enabled
  // HOST_GET_IO_INFO, then HOST_SET_INPUTS and HOST_SET_OUTPUTS with the count.
  void ChannelCountChanged(int32_t count) override;

 private:
  PlugIn& effect_;
};

class PlugIn : public KREffect {
 public:
  // Obtains storage and constructs an effect; null when storage or the engine cannot be had.
  static PlugIn* Create(HostCallback callback, int32_t hostArg1, int32_t hostArg2);
  // Runs the destructor; frees the storage when bit 0 of flags is set.
  void* Destroy(int32_t flags);

  // ---- The operations of the table
  void GetEffectName(char* name);
  void ResetState();
  int32_t Process(PinBuffer* const* inputs, PinBuffer* const* outputs);
  uint8_t GetPinName(int32_t index, int32_t direction, char* name);
  int32_t SetControlValue(int32_t id, void* value);
  int32_t GetControlValue(int32_t id, void* value);
  int32_t GetPinFormat(int32_t index, int32_t direction, PinFormat* format);
  void SaveState();
  void LoadState();
  void SampleRateChanged(int32_t rate, int32_t flag);
  void FrameSizeChanged(int32_t size, int32_t flag);
  int32_t StepControlValue(int32_t a, int32_t b, int32_t id, void* value);
  void DefineControls();

  // ---- Calls to the host
  int32_t CallHost(int32_t code, int32_t a, intptr_t b);
  // HOST_UPDATE_CONTROL with a zero-filled record that names the control and carries the field.
  void UpdateControlLabel(int32_t id, const char* label);
  void UpdateControlEnabled(int32_t id, bool enabled);

  Engine engine;
  HostReports reports{*this};
  Controls controls{engine, reports};

  int32_t hostFrameSize = 0;
  bool frameSizeValid = false;  // the host frame size is a power of two

 private:
  PlugIn(HostCallback callback, int32_t hostArg1, int32_t hostArg2);
  ~PlugIn() = default;
  // Whether size is a power of two; tells the host the frame size control's type and state.
  bool CheckFrameSize(int32_t size);
};

// The operation table of PlugIn.
extern const KREffectOps kPlugInOps;
