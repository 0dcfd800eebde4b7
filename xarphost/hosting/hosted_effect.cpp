/*
 * Hosts one plugin effect per HostedEffect object: it loads the effect, answers its calls back to
 * the host and forwards the caller's requests through the effect's ops table. A call from the
 * effect enters at HostCallbackEntry, which turns the slot number stored in the effect into the
 * owning object and hands over to Answer. Answer keeps what the effect sends: controls go to
 * controls_ and state blocks to savedBlocks, while loadBlocks supplies stored state. Hence
 * DefineControls comes before FindControl, and loadBlocks is filled before LoadState. The registry
 * is shared by the objects of every thread, under registryMutex.
 */
#include "xarphost/hosting/hosted_effect.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

// Every live HostedEffect, so that the one static callback finds the object that an effect
// belongs to: the slot index travels to the effect as LoadEffect's hostArg1, which the effect
// keeps in its KREffect member before it first calls the host.
std::mutex registryMutex;
// Not owning. A null entry is a free slot, and the vector does not shrink, so a slot number stays
// valid for as long as its effect carries it.
std::vector<HostedEffect*> registry;

// Takes the first free slot, else appends: with {A, null, C} the new host gets 1, with {A, B} it
// gets 2.
int32_t Register(HostedEffect* host) {
  std::lock_guard<std::mutex> lock(registryMutex);
  for (size_t i = 0; i < registry.size(); ++i) {
    if (registry[i] == nullptr) {
      registry[i] = host;
      return static_cast<int32_t>(i);
    }
  }
  registry.push_back(host);
  return static_cast<int32_t>(registry.size() - 1);
}

// Clears the entry instead of erasing it, since erasing would shift the later hosts away from the
// slot numbers their effects hold.
void Unregister(int32_t slot) {
  std::lock_guard<std::mutex> lock(registryMutex);
  if (slot >= 0 && static_cast<size_t>(slot) < registry.size()) registry[slot] = nullptr;
}

// The lock covers the lookup and is released before Answer runs, so a callback that creates or
// destroys another HostedEffect does not deadlock on it.
HostedEffect* Lookup(int32_t slot) {
  std::lock_guard<std::mutex> lock(registryMutex);
  if (slot < 0 || static_cast<size_t>(slot) >= registry.size()) return nullptr;
  return registry[slot];
}

int32_t XARP_STDCALL HostCallbackEntry(KREffect* effect, int32_t code, int32_t a, intptr_t b) {
  if (effect == nullptr) return 0;
  HostedEffect* host = Lookup(effect->hostArg1);
  if (host == nullptr) return 0;
  // No exception may unwind through the effect's frames.
  try {
    return host->Answer(code, a, b);
  } catch (...) {
    return 0;
  }
}

std::vector<uint8_t> CopyBytes(const void* source, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  return std::vector<uint8_t>(bytes, bytes + size);
}

// Copies the control and the info record it points to (with a list's entries and the values
// they point to), since none of it need outlive the call.
RegisteredControl CopyControl(int32_t addArgument, const ControlRecord& record) {
  RegisteredControl control;
  control.addArgument = addArgument;
  control.record = record;
  // The pointer leads into the effect's memory, so the copy drops it; the details are kept in the
  // member that matches infoKind.
  control.record.info = nullptr;
  if (record.info == nullptr) return control;
  const InfoHeader* header = static_cast<const InfoHeader*>(record.info);
  control.infoKind = header->kind;
  switch (header->kind) {
    case INFO_RANGE:
      std::memcpy(&control.range, record.info, sizeof control.range);
      break;
    case INFO_BUTTON:
      std::memcpy(&control.button, record.info, sizeof control.button);
      break;
    case INFO_TOGGLE:
      std::memcpy(&control.toggle, record.info, sizeof control.toggle);
      break;
    case INFO_TRIPLE:
      std::memcpy(&control.triple, record.info, sizeof control.triple);
      break;
    case INFO_LIST: {
      std::memcpy(&control.list, record.info, sizeof control.list);
      const ListEntry* entries = control.list.entries;
      // The loop reads through the local pointer, and the stored list keeps none; its entries live
      // in control.entries. A null array or a count of 0 or less gives no entries.
      control.list.entries = nullptr;
      for (int32_t i = 0; entries != nullptr && i < control.list.count; ++i) {
        RegisteredControl::Entry entry;
        // strnlen stops at kLabelSize, for a text that fills its field without a terminating zero.
        entry.text.assign(entries[i].text, strnlen(entries[i].text, kLabelSize));
        entry.value = entries[i].value != nullptr ? *entries[i].value : 0;
        control.entries.push_back(entry);
      }
      break;
    }
    default:
      break;
  }
  return control;
}

}  // namespace

HostedEffect::HostedEffect(const PluginLibrary& library, const HostConfig& config)
    : library_(library), config_(config) {
  // Room for every control the effect registers (about 40), so that the registration does not
  // move the records again and again.
  controls_.reserve(64);
  // The slot must exist before loadEffect, because the effect may call the host while it is being
  // created, and Lookup has to find this object by then.
  slot_ = Register(this);
  effect_ = library_.loadEffect(&HostCallbackEntry, slot_, 0);
  if (effect_ == nullptr) {
    // A constructor that throws gets no destructor call, so the slot is given back here.
    Unregister(slot_);
    throw EffectNotCreated("LoadEffect of '" + library_.path() + "' returned no effect");
  }
}

// Unloads before giving up the slot, so that calls the effect makes while unloading still reach
// this object.
HostedEffect::~HostedEffect() {
  if (effect_ != nullptr) library_.unloadEffect(effect_);
  Unregister(slot_);
}

// Returns the first control with this id, or null. The pointer leads into controls_ and can dangle
// once a further registration makes the vector grow.
const RegisteredControl* HostedEffect::FindControl(int32_t id) const {
  for (const RegisteredControl& control : controls_)
    if (control.record.controlId == id) return &control;
  return nullptr;
}

// The meaning of a and b depends on code: b may be an address, a may be a byte count or a
// selector. A code not handled here is answered with 0, yet still recorded when recordCalls is
// set.
int32_t HostedEffect::Answer(int32_t code, int32_t a, intptr_t b) {
  HostCall call;
  call.code = code;
  call.a = a;
  call.b = b;
  const void* address = reinterpret_cast<const void*>(b);
  int32_t result = 0;
  switch (code) {
    case HOST_GET_IO_INFO:
    case HOST_SET_INPUTS:
    case HOST_SET_OUTPUTS:
      if (address != nullptr) call.payload = CopyBytes(address, kIoInfoSize);
      break;
    case HOST_GET_VALUE:
      result = a == HOST_VALUE_FRAME_SIZE    ? config_.frameSize
               : a == HOST_VALUE_SAMPLE_RATE ? config_.sampleRate
                                             : 0;
      break;
    case HOST_SAVE_BLOCK:
      if (address != nullptr && a > 0) {
        call.payload = CopyBytes(address, static_cast<size_t>(a));
        savedBlocks.push_back(call.payload);
      }
      break;
    case HOST_LOAD_BLOCK:
      // The next stored block, cut to the size asked for; the destination stays as it was when
      // no block is left.
      if (address != nullptr && a > 0 && !loadBlocks.empty()) {
        const std::vector<uint8_t>& block = loadBlocks.front();
        // A block of 100 bytes asked for with 64 gives its first 64, and the rest is discarded
        // with it; a block of 20 fills 20 bytes and leaves the other 44 untouched.
        const size_t size = std::min(block.size(), static_cast<size_t>(a));
        // An empty block has no storage to copy from (memcpy from null is undefined even for
        // no bytes); the destination stays as it was.
        if (size > 0) std::memcpy(reinterpret_cast<void*>(b), block.data(), size);
        // Must precede pop_front, which destroys the block that the reference names.
        call.payload.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
        loadBlocks.pop_front();
      }
      break;
    case HOST_GET_SAMPLE_TYPE:
      result = config_.sampleType;
      break;
    case HOST_ADD_CONTROL:
      if (address != nullptr) {
        std::memcpy(&call.record, address, sizeof call.record);
        call.payload = CopyBytes(address, sizeof(ControlRecord));
        controls_.push_back(CopyControl(a, call.record));
      }
      break;
    case HOST_CONTROL_CHANGED:
      result = config_.controlChangedAnswer;
      break;
    case HOST_UPDATE_CONTROL:
      if (address != nullptr) {
        std::memcpy(&call.record, address, sizeof call.record);
        call.payload = CopyBytes(address, sizeof(ControlRecord));
        // Keeps the stored records in step with the effect, as ApplyRequest decides by valueType.
        // The selector a picks what is taken over; type and size change together. An unknown id
        // changes nothing.
        for (RegisteredControl& control : controls_) {
          if (control.record.controlId != call.record.controlId) continue;
          if (a == UPDATE_LABEL) std::memcpy(control.record.label, call.record.label, kLabelSize);
          if (a == UPDATE_ENABLED) control.record.enabled = call.record.enabled;
          if (a == UPDATE_TYPE) {
            control.record.valueType = call.record.valueType;
            control.record.valueSize = call.record.valueSize;
          }
        }
      }
      break;
    case HOST_SIGNAL_129:
      result = config_.signal129Answer;
      break;
    case HOST_SIGNAL_130:
      result = config_.signal130Answer;
      break;
    default:
      break;
  }
  // Comes last because it moves call away. The list grows with every callback, so long runs turn
  // recordCalls off, as ConfigFor does.
  if (config_.recordCalls) calls_.push_back(std::move(call));
  return result;
}

void HostedEffect::GetEffectName(char* name) {
  effect_->ops->GetEffectName(effect_, name);
}
void HostedEffect::ResetState() {
  effect_->ops->ResetState(effect_);
}
int32_t HostedEffect::Process(PinBuffer* const* inputs, PinBuffer* const* outputs) {
  return effect_->ops->Process(effect_, inputs, outputs, 0);
}
uint8_t HostedEffect::GetPinName(int32_t index, int32_t direction, char* name) {
  return effect_->ops->GetPinName(effect_, index, direction, name);
}
int32_t HostedEffect::SignalHost129() {
  return effect_->ops->SignalHost129(effect_);
}
int32_t HostedEffect::SignalHost130() {
  return effect_->ops->SignalHost130(effect_);
}
int32_t HostedEffect::SetInputs(int32_t a, int32_t b) {
  return effect_->ops->SetInputs(effect_, a, b);
}
int32_t HostedEffect::SetOutputs(int32_t a, int32_t b) {
  return effect_->ops->SetOutputs(effect_, a, b);
}
int32_t HostedEffect::SetControlValue(int32_t id, void* value) {
  return effect_->ops->SetControlValue(effect_, id, value, 0);
}
int32_t HostedEffect::GetControlValue(int32_t id, void* value) {
  return effect_->ops->GetControlValue(effect_, id, value);
}
int32_t HostedEffect::GetPinFormat(int32_t index, int32_t direction, PinFormat* format) {
  return effect_->ops->GetPinFormat(effect_, index, direction, format);
}
// The blocks come back through HOST_SAVE_BLOCK and are appended to savedBlocks, so clear that
// first, as ProcessInto does, or older blocks stay in front.
void HostedEffect::SaveState() {
  effect_->ops->SaveState(effect_);
}
void HostedEffect::LoadState() {
  effect_->ops->LoadState(effect_);
}
void HostedEffect::SampleRateChanged(int32_t rate, int32_t flag) {
  effect_->ops->SampleRateChanged(effect_, rate, flag);
}
void HostedEffect::FrameSizeChanged(int32_t size, int32_t flag) {
  effect_->ops->FrameSizeChanged(effect_, size, flag);
}
int32_t HostedEffect::StepControlValue(int32_t a, int32_t b, int32_t id, void* value) {
  return effect_->ops->StepControlValue(effect_, a, b, id, value);
}
// Registrations are appended to controls_ without clearing it, so call this once per effect;
// ProcessInto makes a new effect when it needs to start over.
void HostedEffect::DefineControls() {
  effect_->ops->DefineControls(effect_);
}

// Passes the address of the parameter itself, which is valid during this call and covers four
// bytes.
int32_t HostedEffect::SetInt(int32_t id, int32_t value) {
  return SetControlValue(id, &value);
}
int32_t HostedEffect::SetDouble(int32_t id, double value) {
  return SetControlValue(id, &value);
}

// The read-back buffer is large enough for any value form, so that asking for the wrong form
// cannot make the effect write past it.
int32_t HostedEffect::GetInt(int32_t id) {
  // Zeroed, so a control that the effect does not write reads as 0, which ReadInternalFrameSize
  // rejects. The first four bytes are taken as they are: a double 1.0 would read as 0 on a
  // little-endian machine.
  alignas(8) uint8_t buffer[kTextValueSize] = {};
  GetControlValue(id, buffer);
  int32_t value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}
// An unwritten value reads as 0.0, with which NoteGainLimit gives no warning.
double HostedEffect::GetDouble(int32_t id) {
  alignas(8) uint8_t buffer[kTextValueSize] = {};
  GetControlValue(id, buffer);
  double value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}
