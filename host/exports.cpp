// The library's three exports.
#include <cstring>

#include "host/kr_effect.h"
#include "host/plug_in.h"

extern "C" {

void XARP_STDCALL KRXARPDefProps(char* name, int32_t* value, DefaultProps* props) {
  if (name != nullptr) {
    std::memset(name, 0, kEffectNameSize);
    // The 8 letters are copied without a terminator; the zero-fill before supplies it and leaves
    // the last 4 of the 12 bytes zero.
    std::memcpy(name, "VoxClean", 8);
  }
  if (value != nullptr) *value = 75;
  if (props != nullptr) {
    props->words[0] = 2;
    props->words[1] = 2;
    props->words[3] = 7;
    props->words[4] = 1;
  }
}

KREffect* XARP_STDCALL LoadEffect(HostCallback callback, int32_t hostArg1, int32_t hostArg2) {
  return PlugIn::Create(callback, hostArg1, hostArg2);
}

int32_t XARP_STDCALL UnLoadEffect(KREffect* effect) {
  // The call through the table reaches the deriving class's destructor, and flags 1 also frees the
  // storage, so the pointer is dead afterwards.
  if (effect != nullptr) effect->ops->destructor(effect, 1);
  return 1;
}

}  // extern "C"
