/*
 * Supplies the base behaviour of an effect: functions that fill the slots of the operation table,
 * the table made of them, and the routine that sets the base members. Most defaults ignore their
 * arguments and do nothing or return a fixed value; the signal and pin-count defaults send a code
 * through the callback held in the object and hand back the answer. InitKREffect stores that
 * callback and the table, so it has to run before an operation is called on the object.
 */
#include "host/kr_effect.h"

#include <cstdlib>

namespace {

// Without a callback the result is 0, which a caller cannot tell from a host that answered 0.
int32_t SendToHost(KREffect* self, int32_t code, int32_t a, intptr_t b) {
  return self->hostCallback != nullptr ? self->hostCallback(self, code, a, b) : 0;
}

}  // namespace

namespace KREffectDefault {

// KREffect's destructor has nothing of its own to destroy; the storage is the deriving class's.
void* XARP_THISCALL DefaultDestructor(KREffect* self, int32_t) {
  // The flags are ignored, so bit 0 frees nothing here; a class that owns its storage must put its
  // own function in slot 0, as PlugIn does.
  return self;
}
void XARP_STDCALL DefaultGetEffectName(KREffect*, char*) {}
void XARP_STDCALL DefaultNothing(KREffect*) {}
int32_t XARP_STDCALL DefaultProcess(KREffect*, PinBuffer* const*, PinBuffer* const*, int32_t) {
  return 1;
}
uint8_t XARP_STDCALL DefaultGetPinName(KREffect*, int32_t, int32_t, char*) {
  return 0;
}
int32_t XARP_STDCALL DefaultSignalHost129(KREffect* self) {
  return SendToHost(self, HOST_SIGNAL_129, 0, 0);
}
int32_t XARP_STDCALL DefaultSignalHost130(KREffect* self) {
  return SendToHost(self, HOST_SIGNAL_130, 0, 0);
}
int32_t XARP_STDCALL DefaultSetInputs(KREffect* self, int32_t a, int32_t b) {
  return SendToHost(self, HOST_SET_INPUTS, a, b);
}
int32_t XARP_STDCALL DefaultSetOutputs(KREffect* self, int32_t a, int32_t b) {
  return SendToHost(self, HOST_SET_OUTPUTS, a, b);
}
int32_t XARP_STDCALL DefaultSetControlValue(KREffect*, int32_t, void*, int32_t) {
  return 0;
}
int32_t XARP_STDCALL DefaultGetControlValue(KREffect*, int32_t, void*) {
  return 0;
}
int32_t XARP_STDCALL DefaultGetPinFormat(KREffect*, int32_t, int32_t, PinFormat*) {
  return 0;
}
int32_t XARP_STDCALL DefaultReserved13(KREffect*) {
  return 0;
}
int32_t XARP_STDCALL DefaultReserved14(KREffect*, int32_t) {
  return 0;
}
int32_t XARP_STDCALL DefaultReserved15(KREffect*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, int32_t) {
  return 1;
}
int32_t XARP_STDCALL DefaultReserved16(KREffect*, int32_t, int32_t) {
  return 1;
}
void XARP_STDCALL DefaultReport(KREffect*, int32_t, int32_t) {}
void XARP_STDCALL DefaultReserved21(KREffect*, int32_t, int32_t, int32_t) {}
int32_t XARP_STDCALL DefaultReserved22(KREffect*, int32_t, int32_t, int32_t) {
  return 0;
}
int32_t XARP_STDCALL DefaultReserved23(KREffect*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 0;
}
int32_t XARP_STDCALL DefaultStepControlValue(KREffect*, int32_t, int32_t, int32_t, void*) {
  return 0;
}

}  // namespace KREffectDefault

using namespace KREffectDefault;

// Entries are matched to KREffectOps by position alone. DefaultNothing serves slots 2, 4, 17, 18
// and 25, which share one signature, so swapping functions among such slots still compiles and
// only the order here keeps them right.
const KREffectOps kKREffectDefaults = {
    DefaultDestructor,       DefaultGetEffectName, DefaultNothing,         DefaultProcess,
    DefaultNothing,          DefaultGetPinName,    DefaultSignalHost129,   DefaultSignalHost130,
    DefaultSetInputs,        DefaultSetOutputs,    DefaultSetControlValue, DefaultGetControlValue,
    DefaultGetPinFormat,     DefaultReserved13,    DefaultReserved14,      DefaultReserved15,
    DefaultReserved16,       DefaultNothing,       DefaultNothing,         DefaultReport,
    DefaultReport,           DefaultReserved21,    DefaultReserved22,      DefaultReserved23,
    DefaultStepControlValue, DefaultNothing,
};

// PlugIn's constructor calls this first, because its questions to the host already go through
// hostCallback.
void InitKREffect(KREffect* effect, const KREffectOps* ops, HostCallback callback, int32_t hostArg1,
                  int32_t hostArg2) {
  effect->ops = ops;
  effect->hostCallback = callback;
  effect->flag = 0;
  effect->hostArg1 = hostArg1;
  effect->reserved2[0] = 0;
  effect->reserved2[1] = 0;
  effect->hostArg2 = hostArg2;
  effect->lastWord = 2;
}
