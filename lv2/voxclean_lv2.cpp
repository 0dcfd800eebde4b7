// The LV2 plug-in: VoxClean for 2, 4, 8 or 16 channels, one plug-in each.
//
// Threads. run() (audio) reads the control ports, makes the changes that need no new buffers on
// the running effect, and passes the audio. A change that needs new buffers (frame size, history,
// shelving order, "Algorithm Reset") goes to the host's worker thread, which builds a complete new
// effect with the new settings while the running one keeps the audio going; the new effect is
// swapped in by work_response() (audio thread, between runs) and the old one goes back to the
// worker to be freed. With a host that has no worker (lv2apply, offline tools) the new effect is
// built inside run().
//
// The state (save/restore) holds the settings that no port carries; the host keeps the ports.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "lv2/effect_core.h"
#include "lv2/plugin_uris.h"
#include "lv2/port_value.h"

namespace {

constexpr int kMaxVariantChannels = 16;

enum class WorkKind : uint32_t { Build, Release };

// What run() hands to the worker: build an effect from these settings, or free one.
struct WorkRequest {
  WorkKind kind;
  bool algorithmReset;
  EffectSettings settings;
  EffectCore* core;
};

struct WorkResponse {
  EffectCore* core;  // null: the effect could not be built
};

struct StateKeys {
  LV2_URID cleanPowerSmooth, fixedBias, biasSmooth, bandGainsDb, bandWeightsOn, quietLevelDb,
      lowBandBias;
  LV2_URID atomDouble, atomInt, atomVector;
};

struct Instance {
  int channels = 0;
  int32_t sampleRate = 0;
  EffectCore* core = nullptr;  // owned
  HiddenSettings hidden;       // as the state last restored them

  const float* controls[kControlPortCount] = {};
  float* latency = nullptr;
  const float* inputs[kMaxVariantChannels] = {};
  float* outputs[kMaxVariantChannels] = {};

  LV2_Worker_Schedule* schedule = nullptr;
  bool buildInFlight = false;
  bool resetPending = false;
  bool triggerHeld = false;
  bool lastBuildFailed = false;
  PortValues failedPorts;  // the ports of a build that failed: not tried again unchanged
  EffectCore* releasePending = nullptr;  // an old effect the worker could not take yet

  bool haveStateKeys = false;
  StateKeys keys = {};
};

int VariantChannels(const LV2_Descriptor* descriptor) {
  for (size_t i = 0; i < sizeof kPluginUris / sizeof kPluginUris[0]; ++i)
    if (std::strcmp(descriptor->URI, kPluginUris[i]) == 0) return kVariantChannels[i];
  return 0;
}

const void* FindFeature(const LV2_Feature* const* features, const char* uri) {
  if (features == nullptr) return nullptr;
  for (; *features != nullptr; ++features)
    if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
  return nullptr;
}

EffectCore* BuildCore(const Instance& self, const EffectSettings* settings, bool reset) {
  return EffectCore::Create(self.sampleRate, self.channels, settings, reset).release();
}

// The port values as the effect takes them; an unconnected port keeps the running value.
PortValues ReadPorts(const Instance& self) {
  PortValues ports = self.core->Settings().ports;
  for (int i = 0; i < kControlPortCount; ++i)
    if (self.controls[i] != nullptr) ports.value[i] = DecimalValue(*self.controls[i]);
  return ports;
}

void ScheduleRelease(Instance& self, EffectCore* old) {
  WorkRequest request{WorkKind::Release, false, {}, old};
  if (self.schedule->schedule_work(self.schedule->handle, sizeof request, &request) ==
      LV2_WORKER_SUCCESS)
    return;
  self.releasePending = old;  // tried again at the next run
}

void SwapIn(Instance& self, EffectCore* built) {
  EffectCore* old = self.core;
  self.core = built;
  if (self.schedule != nullptr)
    ScheduleRelease(self, old);
  else
    delete old;
}

// Builds an effect for ports: on the worker when the host has one (the running effect keeps
// the audio going until the new one arrives), else here and now.
void RequestBuild(Instance& self, const PortValues& ports, bool reset) {
  if (self.lastBuildFailed && !reset &&
      std::equal(ports.value, ports.value + kControlPortCount, self.failedPorts.value))
    return;
  const EffectSettings settings{ports, self.hidden};
  self.failedPorts = ports;  // until the build is known to have succeeded
  if (self.schedule == nullptr) {
    EffectCore* built = BuildCore(self, &settings, reset);
    self.lastBuildFailed = built == nullptr;
    self.resetPending = false;
    if (built != nullptr) SwapIn(self, built);
    return;
  }
  const WorkRequest request{WorkKind::Build, reset, settings, nullptr};
  if (self.schedule->schedule_work(self.schedule->handle, sizeof request, &request) ==
      LV2_WORKER_SUCCESS) {
    self.buildInFlight = true;
    self.resetPending = false;
  }
}

// ---- LV2 descriptor functions

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
  const int channels = VariantChannels(descriptor);
  if (channels == 0 || !(rate >= 1000.0 && rate <= 1536000.0)) return nullptr;
  Instance* self = new (std::nothrow) Instance;
  if (self == nullptr) return nullptr;
  self->channels = channels;
  self->sampleRate = static_cast<int32_t>(std::lround(rate));
  self->schedule = static_cast<LV2_Worker_Schedule*>(
      const_cast<void*>(FindFeature(features, LV2_WORKER__schedule)));
  if (const auto* map = static_cast<const LV2_URID_Map*>(FindFeature(features, LV2_URID__map))) {
    StateKeys& k = self->keys;
    k.cleanPowerSmooth = map->map(map->handle, kStateCleanPowerSmooth);
    k.fixedBias = map->map(map->handle, kStateFixedBias);
    k.biasSmooth = map->map(map->handle, kStateBiasSmooth);
    k.bandGainsDb = map->map(map->handle, kStateBandGainsDb);
    k.bandWeightsOn = map->map(map->handle, kStateBandWeightsOn);
    k.quietLevelDb = map->map(map->handle, kStateQuietLevelDb);
    k.lowBandBias = map->map(map->handle, kStateLowBandBias);
    k.atomDouble = map->map(map->handle, LV2_ATOM__Double);
    k.atomInt = map->map(map->handle, LV2_ATOM__Int);
    k.atomVector = map->map(map->handle, LV2_ATOM__Vector);
    self->haveStateKeys = true;
  }
  self->core = BuildCore(*self, nullptr, false);
  if (self->core == nullptr) {
    delete self;
    return nullptr;
  }
  self->hidden = self->core->Settings().hidden;
  return self;
}

void ConnectPort(LV2_Handle instance, uint32_t port, void* data) {
  Instance& self = *static_cast<Instance*>(instance);
  if (port < static_cast<uint32_t>(kControlPortCount)) {
    self.controls[port] = static_cast<const float*>(data);
  } else if (port == kLatencyPort) {
    self.latency = static_cast<float*>(data);
  } else {
    const uint32_t audio = port - kFirstAudioPort;
    const uint32_t channels = static_cast<uint32_t>(self.channels);
    if (audio < channels)
      self.inputs[audio] = static_cast<const float*>(data);
    else if (audio < 2 * channels)
      self.outputs[audio - channels] = static_cast<float*>(data);
  }
}

// A new run starts from silence and the reset estimates: a fresh effect with the same settings.
void Activate(LV2_Handle instance) {
  Instance& self = *static_cast<Instance*>(instance);
  EffectSettings settings = self.core->Settings();
  settings.hidden = self.hidden;
  if (EffectCore* fresh = BuildCore(self, &settings, false)) {
    delete self.core;
    self.core = fresh;
  }
}

void Run(LV2_Handle instance, uint32_t count) {
  Instance& self = *static_cast<Instance*>(instance);
  if (self.releasePending != nullptr) {
    EffectCore* old = self.releasePending;
    self.releasePending = nullptr;
    ScheduleRelease(self, old);
  }
  const PortValues ports = ReadPorts(self);
  const bool triggerHigh = ports.value[kResetPort] > 0.0;
  if (triggerHigh && !self.triggerHeld) self.resetPending = true;
  self.triggerHeld = triggerHigh;

  if (!self.buildInFlight && (self.resetPending || self.core->NeedsRebuild(ports)))
    RequestBuild(self, ports, self.resetPending);
  self.core->ApplyLive(ports, self.hidden);
  self.core->Run(self.inputs, self.outputs, count);
  if (self.latency != nullptr) *self.latency = static_cast<float>(self.core->Latency());
}

void Cleanup(LV2_Handle instance) {
  Instance* self = static_cast<Instance*>(instance);
  delete self->core;
  delete self->releasePending;
  delete self;
}

// ---- Worker (non-real-time thread, and work_response on the audio thread)

LV2_Worker_Status Work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  const Instance& self = *static_cast<const Instance*>(instance);
  if (size != sizeof(WorkRequest)) return LV2_WORKER_ERR_UNKNOWN;
  WorkRequest request;
  std::memcpy(&request, data, sizeof request);
  if (request.kind == WorkKind::Release) {
    delete request.core;
    return LV2_WORKER_SUCCESS;
  }
  WorkResponse response{BuildCore(self, &request.settings, request.algorithmReset)};
  if (respond(handle, sizeof response, &response) != LV2_WORKER_SUCCESS) {
    delete response.core;
    return LV2_WORKER_ERR_NO_SPACE;
  }
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status WorkResponseReceived(LV2_Handle instance, uint32_t size, const void* data) {
  Instance& self = *static_cast<Instance*>(instance);
  if (size != sizeof(WorkResponse)) return LV2_WORKER_ERR_UNKNOWN;
  WorkResponse response;
  std::memcpy(&response, data, sizeof response);
  self.buildInFlight = false;
  self.lastBuildFailed = response.core == nullptr;
  if (response.core != nullptr) SwapIn(self, response.core);
  return LV2_WORKER_SUCCESS;
}

// ---- State

LV2_State_Status Save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                      uint32_t, const LV2_Feature* const*) {
  const Instance& self = *static_cast<const Instance*>(instance);
  if (!self.haveStateKeys) return LV2_STATE_ERR_NO_FEATURE;
  const StateKeys& k = self.keys;
  const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  const HiddenSettings& h = self.hidden;
  store(handle, k.cleanPowerSmooth, &h.cleanPowerSmooth, sizeof(double), k.atomDouble, flags);
  store(handle, k.fixedBias, &h.fixedBias, sizeof(int32_t), k.atomInt, flags);
  store(handle, k.biasSmooth, &h.biasSmooth, sizeof(double), k.atomDouble, flags);
  struct {
    LV2_Atom_Vector_Body body;
    double gains[kBandGainCount];
  } vector;
  vector.body.child_size = sizeof(double);
  vector.body.child_type = k.atomDouble;
  std::copy(h.bandGainsDb, h.bandGainsDb + kBandGainCount, vector.gains);
  store(handle, k.bandGainsDb, &vector, sizeof vector, k.atomVector, flags);
  store(handle, k.bandWeightsOn, &h.bandWeightsOn, sizeof(int32_t), k.atomInt, flags);
  store(handle, k.quietLevelDb, &h.quietLevelDb, sizeof(double), k.atomDouble, flags);
  store(handle, k.lowBandBias, &h.lowBandBias, sizeof(double), k.atomDouble, flags);
  return LV2_STATE_SUCCESS;
}

// A value of the expected type and size, or null.
const void* Retrieve(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, LV2_URID key,
                     LV2_URID type, size_t size) {
  size_t gotSize = 0;
  uint32_t gotType = 0, gotFlags = 0;
  const void* value = retrieve(handle, key, &gotSize, &gotType, &gotFlags);
  return value != nullptr && gotType == type && gotSize == size ? value : nullptr;
}

LV2_State_Status Restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
  Instance& self = *static_cast<Instance*>(instance);
  if (!self.haveStateKeys) return LV2_STATE_ERR_NO_FEATURE;
  const StateKeys& k = self.keys;
  // What the state does not hold (or holds in another form) takes the effect's default.
  HiddenSettings h;
  if (const void* v = Retrieve(retrieve, handle, k.cleanPowerSmooth, k.atomDouble, sizeof(double)))
    std::memcpy(&h.cleanPowerSmooth, v, sizeof(double));
  if (const void* v = Retrieve(retrieve, handle, k.fixedBias, k.atomInt, sizeof(int32_t)))
    std::memcpy(&h.fixedBias, v, sizeof(int32_t));
  if (const void* v = Retrieve(retrieve, handle, k.biasSmooth, k.atomDouble, sizeof(double)))
    std::memcpy(&h.biasSmooth, v, sizeof(double));
  const size_t vectorSize = sizeof(LV2_Atom_Vector_Body) + kBandGainCount * sizeof(double);
  if (const void* v = Retrieve(retrieve, handle, k.bandGainsDb, k.atomVector, vectorSize)) {
    LV2_Atom_Vector_Body body;
    std::memcpy(&body, v, sizeof body);
    if (body.child_size == sizeof(double) && body.child_type == k.atomDouble)
      std::memcpy(h.bandGainsDb, static_cast<const char*>(v) + sizeof body,
                  kBandGainCount * sizeof(double));
  }
  if (const void* v = Retrieve(retrieve, handle, k.bandWeightsOn, k.atomInt, sizeof(int32_t)))
    std::memcpy(&h.bandWeightsOn, v, sizeof(int32_t));
  if (const void* v = Retrieve(retrieve, handle, k.quietLevelDb, k.atomDouble, sizeof(double)))
    std::memcpy(&h.quietLevelDb, v, sizeof(double));
  if (const void* v = Retrieve(retrieve, handle, k.lowBandBias, k.atomDouble, sizeof(double)))
    std::memcpy(&h.lowBandBias, v, sizeof(double));
  self.hidden = h;
  self.core->ApplyLive(self.core->Settings().ports, self.hidden);
  return LV2_STATE_SUCCESS;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker = {Work, WorkResponseReceived, nullptr};
  static const LV2_State_Interface state = {Save, Restore};
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
  return nullptr;
}

constexpr LV2_Descriptor Descriptor(const char* uri) {
  return {uri, Instantiate, ConnectPort, Activate, Run, nullptr, Cleanup, ExtensionData};
}

const LV2_Descriptor kDescriptors[] = {Descriptor(kPluginUris[0]), Descriptor(kPluginUris[1]),
                                       Descriptor(kPluginUris[2]), Descriptor(kPluginUris[3])};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}
