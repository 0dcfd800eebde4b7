// The LV2 plug-in: VoxClean for one (mono), 2, 4, 8 or 16 channels, one plug-in each.
//
// Threads. run() (audio) reads the control ports, makes the changes that need no new buffers on
// the running effect, and passes the audio. A change that needs new buffers (frame size, history,
// shelving order, "Algorithm Reset") goes to the host's worker thread, which builds a complete new
// effect with the new settings while the running one keeps the audio going; work_response()
// (audio thread, between runs) takes the new one in, and the old one is handed over to it without
// a gap (EffectHandover: it keeps running until the new one has output of its own, then the
// output cross-fades) and then goes back to the worker to be freed. With a host that has no
// worker (lv2apply, offline tools) the new effect is built inside run().
//
// Every effect the plug-in made is freed, also one that the worker built or was to free when the
// instance is cleaned up before the host delivered the worker's answer or ran its job.
//
// The state (save/restore) holds the settings that no port carries; the host keeps the ports.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "lv2/effect_core.h"
#include "lv2/effect_handover.h"
#include "lv2/plugin_uris.h"
#include "lv2/port_limits.h"

namespace {

enum class WorkKind : uint32_t { Build, Release };

// What run() hands to the worker: build an effect from these settings, or free the one retired
// in that slot.
struct WorkRequest {
  WorkKind kind;
  bool algorithmReset;
  EffectSettings settings;
  int slot;
};

// The worker's answer: whether it built an effect (the effect itself waits in Instance::built).
struct WorkResponse {
  bool built;
};

struct StateKeys {
  LV2_URID cleanPowerSmooth, fixedBias, biasSmooth, bandGainsDb, bandWeightsOn, quietLevelDb,
      lowBandBias;
  LV2_URID atomDouble, atomInt, atomVector;
};

// Old effects on their way to the worker to be freed: a build retires at most one, and the worker
// frees it before it builds the next, so a few slots are more than enough.
constexpr int kRetiredSlots = 4;

struct Instance {
  explicit Instance(const PluginVariant& v) : variant(v), handover(v.engineChannels) {}

  const PluginVariant& variant;
  int32_t sampleRate = 0;
  EffectCore* core = nullptr;  // owned: the newest effect, heard unless a handover is active
  EffectHandover handover;     // the old effect, heard while the new one has no output yet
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
  // The effect the worker built, until work_response() takes it.
  std::atomic<EffectCore*> built{nullptr};
  // Old effects handed to the worker to be freed; the worker empties the slot.
  std::atomic<EffectCore*> retired[kRetiredSlots] = {};
  bool releaseScheduled[kRetiredSlots] = {};

  bool haveStateKeys = false;
  StateKeys keys = {};
};

const PluginVariant* FindVariant(const LV2_Descriptor* descriptor) {
  for (const PluginVariant& variant : kVariants)
    if (std::strcmp(descriptor->URI, variant.uri) == 0) return &variant;
  return nullptr;
}

const void* FindFeature(const LV2_Feature* const* features, const char* uri) {
  if (features == nullptr) return nullptr;
  for (; *features != nullptr; ++features)
    if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
  return nullptr;
}

EffectCore* BuildCore(const Instance& self, const EffectSettings* settings, bool reset) {
  return EffectCore::Create(self.sampleRate, self.variant.engineChannels, settings, reset)
      .release();
}

// The port values as the effect takes them (limited, see port_limits.h); an unconnected port
// keeps the running value.
PortValues ReadPorts(const Instance& self) {
  PortValues ports = self.core->Settings().ports;
  for (int i = 0; i < kControlPortCount; ++i)
    if (self.controls[i] != nullptr)
      ports.value[i] = LimitedPortValue(i, *self.controls[i], ports.value[i], self.sampleRate);
  return ports;
}

// Hands the worker the retired effects it has not been asked to free yet.
void ScheduleReleases(Instance& self) {
  for (int slot = 0; slot < kRetiredSlots; ++slot) {
    if (self.releaseScheduled[slot] || self.retired[slot].load() == nullptr) continue;
    const WorkRequest request{WorkKind::Release, false, {}, slot};
    self.releaseScheduled[slot] =
        self.schedule->schedule_work(self.schedule->handle, sizeof request, &request) ==
        LV2_WORKER_SUCCESS;
  }
}

// An effect no longer used goes to the worker to be freed (freed here without a worker).
void Retire(Instance& self, EffectCore* old) {
  if (old == nullptr) return;
  if (self.schedule == nullptr) {
    delete old;
    return;
  }
  for (int slot = 0; slot < kRetiredSlots; ++slot) {
    EffectCore* empty = nullptr;
    if (self.retired[slot].compare_exchange_strong(empty, old)) {
      self.releaseScheduled[slot] = false;
      ScheduleReleases(self);
      return;
    }
  }
  delete old;  // every slot full: cannot happen while the worker runs its jobs in order
}

// The new effect becomes the one the settings go to; the old one is heard until the new one has
// output of its own, unless it has passed no audio yet.
void SwapIn(Instance& self, EffectCore* built) {
  EffectCore* old = self.core;
  self.core = built;
  if (old->Position() == 0) {
    Retire(self, old);
    return;
  }
  self.handover.Begin(old, *built);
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
  const WorkRequest request{WorkKind::Build, reset, settings, -1};
  if (self.schedule->schedule_work(self.schedule->handle, sizeof request, &request) ==
      LV2_WORKER_SUCCESS) {
    self.buildInFlight = true;
    self.resetPending = false;
  }
}

// The effect's channels: the mono variant's one input feeds both, and only the first one's
// output is written.
void EngineBuffers(const Instance& self, const float** in, float** out) {
  const int channels = self.variant.engineChannels;
  for (int c = 0; c < channels; ++c) {
    const bool own = c < self.variant.audioPorts;
    in[c] = self.inputs[own ? c : 0];
    out[c] = own ? self.outputs[c] : nullptr;
  }
}

// ---- LV2 descriptor functions

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double rate, const char*,
                       const LV2_Feature* const* features) {
  const PluginVariant* variant = FindVariant(descriptor);
  if (variant == nullptr || !(rate >= 1000.0 && rate <= 1536000.0)) return nullptr;
  std::unique_ptr<Instance> self;
  try {
    self = std::make_unique<Instance>(*variant);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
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
  // The ports' defaults, as the description gives them.
  try {
    const EffectSettings start =
        EffectCore::StartSettings(self->sampleRate, variant->engineChannels);
    self->core = BuildCore(*self, &start, false);
  } catch (const std::bad_alloc&) {
  }
  if (self->core == nullptr) return nullptr;
  self->hidden = self->core->Settings().hidden;
  return self.release();
}

void ConnectPort(LV2_Handle instance, uint32_t port, void* data) {
  Instance& self = *static_cast<Instance*>(instance);
  if (port < static_cast<uint32_t>(kControlPortCount)) {
    self.controls[port] = static_cast<const float*>(data);
  } else if (port == kLatencyPort) {
    self.latency = static_cast<float*>(data);
  } else {
    const uint32_t audio = port - kFirstAudioPort;
    const uint32_t ports = static_cast<uint32_t>(self.variant.audioPorts);
    if (audio < ports)
      self.inputs[audio] = static_cast<const float*>(data);
    else if (audio < 2 * ports)
      self.outputs[audio - ports] = static_cast<float*>(data);
  }
}

// A new run starts from silence and the reset estimates: a fresh effect with the ports' settings.
void Activate(LV2_Handle instance) {
  Instance& self = *static_cast<Instance*>(instance);
  const EffectSettings settings{ReadPorts(self), self.hidden};
  if (EffectCore* fresh = BuildCore(self, &settings, false)) {
    delete self.handover.End();
    delete self.core;
    self.core = fresh;
  }
}

void Run(LV2_Handle instance, uint32_t count) {
  Instance& self = *static_cast<Instance*>(instance);
  if (self.schedule != nullptr) ScheduleReleases(self);
  const PortValues ports = ReadPorts(self);
  const bool triggerHigh = ports.value[kResetPort] > 0.0;
  if (triggerHigh && !self.triggerHeld) self.resetPending = true;
  self.triggerHeld = triggerHigh;

  // One change of effect at a time: the next waits until the last one is heard.
  if (!self.buildInFlight && !self.handover.Active() &&
      (self.resetPending || self.core->NeedsRebuild(ports)))
    RequestBuild(self, ports, self.resetPending);
  self.core->ApplyLive(ports, self.hidden);
  if (EffectCore* heard = self.handover.From()) heard->ApplyLive(ports, self.hidden);

  const float* in[kMaxVariantChannels];
  float* out[kMaxVariantChannels];
  EngineBuffers(self, in, out);
  Retire(self, self.handover.Run(*self.core, in, out, count));
  if (self.latency != nullptr) {
    const EffectCore* heard = self.handover.Active() ? self.handover.From() : self.core;
    *self.latency = static_cast<float>(heard->Latency());
  }
}

void Cleanup(LV2_Handle instance) {
  Instance* self = static_cast<Instance*>(instance);
  delete self->core;
  delete self->handover.End();
  delete self->built.exchange(nullptr);
  for (std::atomic<EffectCore*>& old : self->retired) delete old.exchange(nullptr);
  delete self;
}

// ---- Worker (non-real-time thread, and work_response on the audio thread)

LV2_Worker_Status Work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  Instance& self = *static_cast<Instance*>(instance);
  if (size != sizeof(WorkRequest)) return LV2_WORKER_ERR_UNKNOWN;
  WorkRequest request;
  std::memcpy(&request, data, sizeof request);
  if (request.kind == WorkKind::Release) {
    if (request.slot < 0 || request.slot >= kRetiredSlots) return LV2_WORKER_ERR_UNKNOWN;
    delete self.retired[request.slot].exchange(nullptr);
    return LV2_WORKER_SUCCESS;
  }
  EffectCore* core = BuildCore(self, &request.settings, request.algorithmReset);
  delete self.built.exchange(core);  // none is left there: one build at a time
  const WorkResponse response{core != nullptr};
  if (respond(handle, sizeof response, &response) != LV2_WORKER_SUCCESS) {
    delete self.built.exchange(nullptr);
    return LV2_WORKER_ERR_NO_SPACE;
  }
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status WorkResponseReceived(LV2_Handle instance, uint32_t size, const void*) {
  Instance& self = *static_cast<Instance*>(instance);
  if (size != sizeof(WorkResponse)) return LV2_WORKER_ERR_UNKNOWN;
  EffectCore* built = self.built.exchange(nullptr);
  self.buildInFlight = false;
  self.lastBuildFailed = built == nullptr;
  if (built != nullptr) SwapIn(self, built);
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
  if (EffectCore* heard = self.handover.From())
    heard->ApplyLive(heard->Settings().ports, self.hidden);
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

const LV2_Descriptor kDescriptors[] = {Descriptor(kVariants[0].uri), Descriptor(kVariants[1].uri),
                                       Descriptor(kVariants[2].uri), Descriptor(kVariants[3].uri),
                                       Descriptor(kVariants[4].uri)};
static_assert(sizeof kDescriptors / sizeof kDescriptors[0] == kVariantCount);

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}
