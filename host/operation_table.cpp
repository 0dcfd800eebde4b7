// PlugIn's operation table: static trampolines that take the object back from the first
// argument and call an ordinary member function. No exception crosses into the host. The table
// is constant data: the slots PlugIn does not override name KREffect's default functions.
#include "host/plug_in.h"

namespace {

PlugIn* Self(KREffect* effect) {
  return static_cast<PlugIn*>(effect);
}

void* XARP_THISCALL Destructor(KREffect* self, int32_t flags) {
  return Self(self)->Destroy(flags);
}
void XARP_STDCALL GetEffectName(KREffect* self, char* name) {
  Self(self)->GetEffectName(name);
}
void XARP_STDCALL ResetState(KREffect* self) {
  Self(self)->ResetState();
}
int32_t XARP_STDCALL Process(KREffect* self, PinBuffer* const* inputs, PinBuffer* const* outputs,
                             int32_t) {
  return Self(self)->Process(inputs, outputs);
}
uint8_t XARP_STDCALL GetPinName(KREffect* self, int32_t index, int32_t direction, char* name) {
  return Self(self)->GetPinName(index, direction, name);
}
// PlugIn answers SetInputs and SetOutputs with its own signal operations, through the table.
int32_t XARP_STDCALL SetInputs(KREffect* self, int32_t, int32_t) {
  return self->ops->SignalHost129(self);
}
int32_t XARP_STDCALL SetOutputs(KREffect* self, int32_t, int32_t) {
  return self->ops->SignalHost130(self);
}
int32_t XARP_STDCALL SetControlValue(KREffect* self, int32_t id, void* value, int32_t) {
  try {
    return Self(self)->SetControlValue(id, value);
  } catch (...) {
    return 0;
  }
}
int32_t XARP_STDCALL GetControlValue(KREffect* self, int32_t id, void* value) {
  return Self(self)->GetControlValue(id, value);
}
int32_t XARP_STDCALL GetPinFormat(KREffect* self, int32_t index, int32_t direction,
                                  PinFormat* format) {
  return Self(self)->GetPinFormat(index, direction, format);
}
// The operations that may allocate (a rebuild, a label's text) end where storage cannot be had.
void XARP_STDCALL SaveState(KREffect* self) {
  try {
    Self(self)->SaveState();
  } catch (...) {
  }
}
void XARP_STDCALL LoadState(KREffect* self) {
  try {
    Self(self)->LoadState();
  } catch (...) {
  }
}
void XARP_STDCALL SampleRateChanged(KREffect* self, int32_t rate, int32_t flag) {
  try {
    Self(self)->SampleRateChanged(rate, flag);
  } catch (...) {
  }
}
void XARP_STDCALL FrameSizeChanged(KREffect* self, int32_t size, int32_t flag) {
  try {
    Self(self)->FrameSizeChanged(size, flag);
  } catch (...) {
  }
}
int32_t XARP_STDCALL StepControlValue(KREffect* self, int32_t a, int32_t b, int32_t id,
                                      void* value) {
  return Self(self)->StepControlValue(a, b, id, value);
}
void XARP_STDCALL DefineControls(KREffect* self) {
  try {
    Self(self)->DefineControls();
  } catch (...) {
  }
}

}  // namespace

const KREffectOps kPlugInOps = {
    Destructor,
    GetEffectName,
    ResetState,
    Process,
    KREffectDefault::DefaultNothing,
    GetPinName,
    KREffectDefault::DefaultSignalHost129,
    KREffectDefault::DefaultSignalHost130,
    SetInputs,
    SetOutputs,
    SetControlValue,
    GetControlValue,
    GetPinFormat,
    KREffectDefault::DefaultReserved13,
    KREffectDefault::DefaultReserved14,
    KREffectDefault::DefaultReserved15,
    KREffectDefault::DefaultReserved16,
    SaveState,
    LoadState,
    SampleRateChanged,
    FrameSizeChanged,
    KREffectDefault::DefaultReserved21,
    KREffectDefault::DefaultReserved22,
    KREffectDefault::DefaultReserved23,
    StepControlValue,
    DefineControls,
};
