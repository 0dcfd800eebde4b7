// KREffect, the host's effect base class, as the host sees it: a reference to a table of 26
// operations followed by a few host members. The table is built by hand, in the host's slot
// order; C++ virtual functions are not used because compilers disagree on how many slots a
// virtual destructor takes.
//
// Every operation runs on the thread the host calls it from, takes no lock and calls the host
// only synchronously. Calls on one object must never overlap; in particular no operation may
// run while Process runs on the same object. Separate objects are independent.
#pragma once

#include <cstdint>

#include "host/abi.h"

struct KREffectOps;

struct KREffect {
  const KREffectOps* ops;
  HostCallback hostCallback;  // the first argument of LoadEffect
  int32_t reserved1[3];       // not written
  uint8_t flag;               // 0
  int32_t hostArg1;           // the second argument of LoadEffect
  int32_t reserved2[2];       // 0
  int32_t hostArg2;           // the third argument of LoadEffect
  int32_t lastWord;           // 2
};

#if defined(__i386__)
static_assert(offsetof(KREffect, hostCallback) == 4 && offsetof(KREffect, flag) == 20);
static_assert(offsetof(KREffect, hostArg1) == 24 && offsetof(KREffect, hostArg2) == 36);
static_assert(sizeof(KREffect) == 44);
#endif

// The operation table, slot 0 first. "May rebuild" marks operations that release or rebuild
// engine buffers; none of them may overlap Process on the same object.
struct KREffectOps {
  // 0: member call; bit 0 of flags frees the storage. Returns the object's address.
  void*(XARP_THISCALL* destructor)(KREffect* self, int32_t flags);
  // 1: writes the 12-byte effect name.
  void(XARP_STDCALL* GetEffectName)(KREffect* self, char* name);
  // 2: clears the processing state before a run.
  void(XARP_STDCALL* ResetState)(KREffect* self);
  // 3: the audio call, once per host frame; allocates nothing, calls no host. Returns 1.
  int32_t(XARP_STDCALL* Process)(KREffect* self, PinBuffer* const* inputs,
                                 PinBuffer* const* outputs, int32_t unused);
  // 4: does nothing.
  void(XARP_STDCALL* Reserved4)(KREffect* self);
  // 5: writes a pin's name; a one-byte boolean result.
  uint8_t(XARP_STDCALL* GetPinName)(KREffect* self, int32_t index, int32_t direction, char* name);
  // 6, 7: send HOST_SIGNAL_129 / 130 and hand on the answer.
  int32_t(XARP_STDCALL* SignalHost129)(KREffect* self);
  int32_t(XARP_STDCALL* SignalHost130)(KREffect* self);
  // 8, 9: tell the host of new pin counts.
  int32_t(XARP_STDCALL* SetInputs)(KREffect* self, int32_t a, int32_t b);
  int32_t(XARP_STDCALL* SetOutputs)(KREffect* self, int32_t a, int32_t b);
  // 10: a control change; may rebuild.
  int32_t(XARP_STDCALL* SetControlValue)(KREffect* self, int32_t id, void* value, int32_t extra);
  // 11: reads a control value; returns 1 when written.
  int32_t(XARP_STDCALL* GetControlValue)(KREffect* self, int32_t id, void* value);
  // 12: describes a pin; 0 for inputs, 1 for outputs, -1 for another direction.
  int32_t(XARP_STDCALL* GetPinFormat)(KREffect* self, int32_t index, int32_t direction,
                                      PinFormat* format);
  // 13 to 16: reserved, fixed results.
  int32_t(XARP_STDCALL* Reserved13)(KREffect* self);
  int32_t(XARP_STDCALL* Reserved14)(KREffect* self, int32_t);
  int32_t(XARP_STDCALL* Reserved15)(KREffect* self, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t, int32_t);
  int32_t(XARP_STDCALL* Reserved16)(KREffect* self, int32_t, int32_t);
  // 17, 18: the project state, exchanged in blocks through the host callback; load may rebuild.
  void(XARP_STDCALL* SaveState)(KREffect* self);
  void(XARP_STDCALL* LoadState)(KREffect* self);
  // 19, 20: the host's reports; a new frame size may rebuild.
  void(XARP_STDCALL* SampleRateChanged)(KREffect* self, int32_t rate, int32_t flag);
  void(XARP_STDCALL* FrameSizeChanged)(KREffect* self, int32_t size, int32_t flag);
  // 21 to 23: reserved, fixed results.
  void(XARP_STDCALL* Reserved21)(KREffect* self, int32_t, int32_t, int32_t);
  int32_t(XARP_STDCALL* Reserved22)(KREffect* self, int32_t, int32_t, int32_t);
  int32_t(XARP_STDCALL* Reserved23)(KREffect* self, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
  // 24: a fine step of a continuous control; the value is a double.
  int32_t(XARP_STDCALL* StepControlValue)(KREffect* self, int32_t a, int32_t b, int32_t id,
                                          void* value);
  // 25: registers the controls with HOST_ADD_CONTROL.
  void(XARP_STDCALL* DefineControls)(KREffect* self);
};

static_assert(sizeof(KREffectOps) == 26 * sizeof(void*));

// The table of KREffect's own default behaviour.
extern const KREffectOps kKREffectDefaults;

// The functions of that table, by name, so that the table of a deriving class can take the
// slots it does not override as constant data (no initialisation when the library loads).
namespace KREffectDefault {
void* XARP_THISCALL DefaultDestructor(KREffect* self, int32_t flags);
void XARP_STDCALL DefaultGetEffectName(KREffect* self, char* name);
void XARP_STDCALL DefaultNothing(KREffect* self);
int32_t XARP_STDCALL DefaultProcess(KREffect* self, PinBuffer* const* inputs,
                                    PinBuffer* const* outputs, int32_t unused);
uint8_t XARP_STDCALL DefaultGetPinName(KREffect* self, int32_t index, int32_t direction,
                                       char* name);
int32_t XARP_STDCALL DefaultSignalHost129(KREffect* self);
int32_t XARP_STDCALL DefaultSignalHost130(KREffect* self);
int32_t XARP_STDCALL DefaultSetInputs(KREffect* self, int32_t a, int32_t b);
int32_t XARP_STDCALL DefaultSetOutputs(KREffect* self, int32_t a, int32_t b);
int32_t XARP_STDCALL DefaultSetControlValue(KREffect* self, int32_t id, void* value, int32_t extra);
int32_t XARP_STDCALL DefaultGetControlValue(KREffect* self, int32_t id, void* value);
int32_t XARP_STDCALL DefaultGetPinFormat(KREffect* self, int32_t index, int32_t direction,
                                         PinFormat* format);
int32_t XARP_STDCALL DefaultReserved13(KREffect* self);
int32_t XARP_STDCALL DefaultReserved14(KREffect* self, int32_t);
int32_t XARP_STDCALL DefaultReserved15(KREffect* self, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, int32_t);
int32_t XARP_STDCALL DefaultReserved16(KREffect* self, int32_t, int32_t);
void XARP_STDCALL DefaultReport(KREffect* self, int32_t, int32_t);
void XARP_STDCALL DefaultReserved21(KREffect* self, int32_t, int32_t, int32_t);
int32_t XARP_STDCALL DefaultReserved22(KREffect* self, int32_t, int32_t, int32_t);
int32_t XARP_STDCALL DefaultReserved23(KREffect* self, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t XARP_STDCALL DefaultStepControlValue(KREffect* self, int32_t a, int32_t b, int32_t id,
                                             void* value);
}  // namespace KREffectDefault

// Sets the KREffect members as construction does.
void InitKREffect(KREffect* effect, const KREffectOps* ops, HostCallback callback, int32_t hostArg1,
                  int32_t hostArg2);

// The three exports.
extern "C" {
XARP_EXPORT void XARP_STDCALL KRXARPDefProps(char* name, int32_t* value, DefaultProps* props);
XARP_EXPORT KREffect* XARP_STDCALL LoadEffect(HostCallback callback, int32_t hostArg1,
                                              int32_t hostArg2);
XARP_EXPORT int32_t XARP_STDCALL UnLoadEffect(KREffect* effect);
}

// Types of the exports, for hosts that resolve them by name.
typedef void(XARP_STDCALL* KRXARPDefPropsFn)(char* name, int32_t* value, DefaultProps* props);
typedef KREffect*(XARP_STDCALL* LoadEffectFn)(HostCallback callback, int32_t hostArg1,
                                              int32_t hostArg2);
typedef int32_t(XARP_STDCALL* UnLoadEffectFn)(KREffect* effect);
