// The stand-in host's side of one effect object: it creates the effect through the library's
// LoadEffect, answers every host callback code, records every call, and drives the effect only
// through its table of operations, as the Korvan host does.
//
// Thread safety: one HostedEffect must be used by one thread at a time (the effect itself is not
// thread safe). Separate HostedEffect objects, even of the same library, may run on separate
// threads at once.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/abi.h"
#include "host/kr_effect.h"
#include "xarphost/hosting/plugin_library.h"

// What the host answers when the effect asks.
struct HostConfig {
  int32_t frameSize = 1024;    // HOST_GET_VALUE a = 0
  int32_t sampleRate = 48000;  // HOST_GET_VALUE a = 1
  int32_t sampleType = 1;      // HOST_GET_SAMPLE_TYPE; 2 means 32-bit samples
  int32_t signal129Answer = 0;
  int32_t signal130Answer = 0;
  int32_t controlChangedAnswer = 0;
  // Not an answer: whether calls() keeps every callback (a host that never reads them need not).
  bool recordCalls = true;
};

// One callback as the effect made it, with a copy of what b pointed to.
struct HostCall {
  int32_t code = 0;
  int32_t a = 0;
  intptr_t b = 0;
  std::vector<uint8_t> payload;  // the record or block that b addressed, copied during the call
  // For HOST_ADD_CONTROL and HOST_UPDATE_CONTROL: the record as sent.
  ControlRecord record{};
};

// A control as the host keeps it after HOST_ADD_CONTROL (copied during the call) and the
// HOST_UPDATE_CONTROL changes applied to that copy.
struct RegisteredControl {
  int32_t addArgument = 0;  // a of HOST_ADD_CONTROL: 0 push button, 1 other
  ControlRecord record{};   // record.info is cleared: the info lives below
  int32_t infoKind = 0;     // 0 when the control had no info record
  RangeInfo range{};
  ButtonInfo button{};
  ToggleInfo toggle{};
  TripleInfo triple{};
  ListInfo list{};  // list.entries is cleared: the entries live below
  struct Entry {
    std::string text;
    int32_t value = 0;  // read through the entry's value address during the call
  };
  std::vector<Entry> entries;

  std::string Label() const { return record.label; }
};

// LoadEffect returned no effect.
class EffectNotCreated : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HostedEffect {
 public:
  // Creates one effect with LoadEffect. Throws EffectNotCreated when LoadEffect returns null.
  HostedEffect(const PluginLibrary& library, const HostConfig& config);
  ~HostedEffect();  // UnLoadEffect
  HostedEffect(const HostedEffect&) = delete;
  HostedEffect& operator=(const HostedEffect&) = delete;

  KREffect* effect() const { return effect_; }
  HostConfig& config() { return config_; }

  // Every callback since creation (or since ClearCalls), in order; none without recordCalls.
  const std::vector<HostCall>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  // The controls registered by DefineControls, in registration order.
  const std::vector<RegisteredControl>& controls() const { return controls_; }
  const RegisteredControl* FindControl(int32_t id) const;

  // The blocks of HOST_SAVE_BLOCK, in order; LoadState reads loadBlocks front to back and
  // leaves the destination unchanged when none is left.
  std::vector<std::vector<uint8_t>> savedBlocks;
  std::deque<std::vector<uint8_t>> loadBlocks;

  // The operations, called through the effect's table.
  void GetEffectName(char* name);
  void ResetState();
  int32_t Process(PinBuffer* const* inputs, PinBuffer* const* outputs);
  uint8_t GetPinName(int32_t index, int32_t direction, char* name);
  int32_t SignalHost129();
  int32_t SignalHost130();
  int32_t SetInputs(int32_t a, int32_t b);
  int32_t SetOutputs(int32_t a, int32_t b);
  int32_t SetControlValue(int32_t id, void* value);
  int32_t GetControlValue(int32_t id, void* value);
  int32_t GetPinFormat(int32_t index, int32_t direction, PinFormat* format);
  void SaveState();
  void LoadState();
  void SampleRateChanged(int32_t rate, int32_t flag);
  void FrameSizeChanged(int32_t size, int32_t flag);
  int32_t StepControlValue(int32_t a, int32_t b, int32_t id, void* value);
  void DefineControls();

  // Conveniences over SetControlValue / GetControlValue for the common value forms.
  int32_t SetInt(int32_t id, int32_t value);
  int32_t SetDouble(int32_t id, double value);
  int32_t GetInt(int32_t id);
  double GetDouble(int32_t id);

  // Called by the host callback; answers one code.
  int32_t Answer(int32_t code, int32_t a, intptr_t b);

 private:
  const PluginLibrary& library_;
  HostConfig config_;
  KREffect* effect_ = nullptr;
  int32_t slot_ = -1;  // this object's place in the callback registry (carried as hostArg1)
  std::vector<HostCall> calls_;
  std::vector<RegisteredControl> controls_;
};
