// libFuzzer entry point for the LV2 plug-in, driven through its descriptor as a host would: a
// variant at a sample rate, with a worker or without, then a sequence decoded from the input of
// port values (any float: NaN, infinities, huge, subnormal, in range), runs of audio of any
// length (noise, silence, huge or non-finite samples), the worker's jobs and answers in any
// order (or dropped, as a host that stops its worker), state restores of any properties (known
// keys with any type and size, unknown keys), saves, and activate/deactivate. The mono, 2- and
// 4-channel variants are fuzzed.
//
// After every run, every output sample is finite, and the latency port holds twice a valid
// internal frame size. Leaks (an effect left behind when the instance is freed) are findings of
// the leak checker.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "fuzz/fuzz_input.h"
#include "lv2/control_ports.h"
#include "lv2/plugin_uris.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

constexpr int kMaxOperations = 64;
// Samples of every channel that one input may run (a few seconds at most).
constexpr int64_t kSampleBudget = 1 << 17;
constexpr uint32_t kMaxBlock = 4096;
constexpr int kFuzzedVariants = 3;
static_assert(kVariants[kFuzzedVariants - 1].engineChannels == 4);

void Fail(const char* what) {
  std::fprintf(stderr, "lv2 plug-in: %s\n", what);
  __builtin_trap();
}

// The host: URID map, a worker whose jobs and answers wait in fixed queues until the input says
// to run or deliver them, and the state's property store.
class Host {
 public:
  explicit Host(bool withWorker) : withWorker_(withWorker) {
    map_ = {this, [](LV2_URID_Map_Handle handle, const char* uri) {
              return static_cast<Host*>(handle)->Map(uri);
            }};
    schedule_ = {this, &Host::Schedule};
  }

  LV2_URID Map(const char* uri) {
    for (size_t i = 0; i < uris_.size(); ++i)
      if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
  }

  std::vector<const LV2_Feature*> Features() {
    features_[0] = {LV2_URID__map, &map_};
    features_[1] = {LV2_WORKER__schedule, &schedule_};
    return {&features_[0], withWorker_ ? &features_[1] : nullptr, nullptr};
  }

  struct Message {
    uint32_t size = 0;
    std::array<uint8_t, 4096> data;
  };
  std::array<Message, 8> jobs, answers;
  int jobCount = 0, answerCount = 0;

  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data) {
    Host& self = *static_cast<Host*>(handle);
    return Queue(self.jobs, self.jobCount, size, data);
  }
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                   const void* data) {
    Host& self = *static_cast<Host*>(handle);
    return Queue(self.answers, self.answerCount, size, data);
  }

 private:
  static LV2_Worker_Status Queue(std::array<Message, 8>& queue, int& count, uint32_t size,
                                 const void* data) {
    if (count == static_cast<int>(queue.size()) || size > queue[0].data.size())
      return LV2_WORKER_ERR_NO_SPACE;
    queue[count].size = size;
    std::memcpy(queue[count].data.data(), data, size);
    ++count;
    return LV2_WORKER_SUCCESS;
  }

  bool withWorker_;
  std::vector<std::string> uris_;
  LV2_URID_Map map_;
  LV2_Worker_Schedule schedule_;
  LV2_Feature features_[2];
};

float PickFloat(FuzzInput& data) {
  static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                   -std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   FLT_MAX,
                                   -FLT_MAX,
                                   FLT_MIN,
                                   1e-45f,
                                   -2147483648.0f,
                                   2147483648.0f,
                                   -3e9f,
                                   0.0f,
                                   -0.0f,
                                   -1.0f,
                                   -2.0f,
                                   -3.0f};
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return kSpecial[data.ConsumeIntegralInRange<size_t>(0, std::size(kSpecial) - 1)];
    case 1: {  // any bits
      const uint32_t bits = data.ConsumeIntegral<uint32_t>();
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 2:  // a small whole number: list entries, frame sizes, orders
      return static_cast<float>(data.ConsumeIntegralInRange(-4, 16384));
    default:
      return static_cast<float>(data.ConsumeFloatingPointInRange(-100.0, 100.0));
  }
}

// A block of one channel's samples.
void FillSignal(FuzzInput& data, std::vector<float>& samples, uint32_t count,
                std::mt19937& random) {
  const int kind = data.ConsumeIntegralInRange(0, 4);
  const float level =
      kind == 3 ? PickFloat(data) : static_cast<float>(data.ConsumeFloatingPointInRange(0, 1));
  std::normal_distribution<float> noise(0.0f, 1.0f);
  for (uint32_t i = 0; i < count; ++i) {
    switch (kind) {
      case 0:
        samples[i] = 0.0f;
        break;
      case 1:
      case 2:
        samples[i] = level * noise(random);
        break;
      default:  // a constant, which may be huge or no number
        samples[i] = level;
        break;
    }
  }
}

struct StateItem {
  LV2_URID key, type;
  std::vector<uint8_t> value;
};

const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                     uint32_t* flags) {
  const auto& items = *static_cast<const std::vector<StateItem>*>(handle);
  for (const StateItem& item : items) {
    if (item.key != key) continue;
    *size = item.value.size();
    *type = item.type;
    *flags = LV2_STATE_IS_POD;
    return item.value.data();
  }
  return nullptr;
}

LV2_State_Status Store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                       uint32_t type, uint32_t) {
  auto& items = *static_cast<std::vector<StateItem>*>(handle);
  const auto* bytes = static_cast<const uint8_t*>(value);
  items.push_back({key, type, std::vector<uint8_t>(bytes, bytes + size)});
  return LV2_STATE_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzInput data(bytes, size);
  // The variants of up to 4 channels (they share every line but the channel count): an effect
  // of 4 channels with the largest frame and history takes 260 MB, and a rebuild holds up to
  // three effects, within the fuzzer's memory limit.
  const PluginVariant& variant = kVariants[data.ConsumeIntegralInRange(0, kFuzzedVariants - 1)];
  static const double kRates[] = {48000,
                                  44100,
                                  16000,
                                  8000,
                                  22050,
                                  32000,
                                  96000,
                                  1000,
                                  0.5,
                                  1536000,
                                  2e6,
                                  -48000,
                                  std::numeric_limits<double>::quiet_NaN()};
  const double rate = kRates[data.ConsumeIntegralInRange<size_t>(0, std::size(kRates) - 1)];
  Host host(data.ConsumeBool());

  const LV2_Descriptor* descriptor = nullptr;
  for (uint32_t i = 0; const LV2_Descriptor* d = lv2_descriptor(i); ++i)
    if (std::strcmp(d->URI, variant.uri) == 0) descriptor = d;
  if (descriptor == nullptr) Fail("a variant has no descriptor");
  const std::vector<const LV2_Feature*> features = host.Features();
  LV2_Handle instance = descriptor->instantiate(descriptor, rate, "/nonexistent", features.data());
  if (instance == nullptr) {
    if (rate >= 8000 && rate <= 192000) Fail("no instance at an ordinary rate");
    return 0;
  }
  const auto* worker =
      static_cast<const LV2_Worker_Interface*>(descriptor->extension_data(LV2_WORKER__interface));
  const auto* state =
      static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
  if (worker == nullptr || state == nullptr) Fail("no worker or state interface");

  const int ports = variant.audioPorts;
  std::vector<float> controls(kControlPortCount);
  for (int i = 0; i < kControlPortCount; ++i) {
    controls[i] = 0.0f;  // as a host that knows no defaults
    descriptor->connect_port(instance, static_cast<uint32_t>(i), &controls[i]);
  }
  float latency = -1.0f;
  descriptor->connect_port(instance, kLatencyPort, &latency);
  std::vector<std::vector<float>> in(ports, std::vector<float>(kMaxBlock));
  std::vector<std::vector<float>> out(ports, std::vector<float>(kMaxBlock));
  const bool inPlace = data.ConsumeBool();
  for (int c = 0; c < ports; ++c) {
    descriptor->connect_port(instance, kFirstAudioPort + c, in[c].data());
    descriptor->connect_port(instance, kFirstAudioPort + ports + c,
                             inPlace ? in[c].data() : out[c].data());
  }
  descriptor->activate(instance);

  std::mt19937 random(7);
  int64_t budget = kSampleBudget;
  const LV2_URID stateKeys[] = {host.Map(kStateCleanPowerSmooth), host.Map(kStateFixedBias),
                                host.Map(kStateBiasSmooth),       host.Map(kStateBandGainsDb),
                                host.Map(kStateBandWeightsOn),    host.Map("urn:other#key")};
  const LV2_URID stateTypes[] = {host.Map(LV2_ATOM__Double), host.Map(LV2_ATOM__Int),
                                 host.Map(LV2_ATOM__Vector), host.Map(LV2_ATOM__Float),
                                 host.Map("urn:other#type")};
  for (int op = 0; op < kMaxOperations && data.remaining_bytes() > 0; ++op) {
    switch (data.ConsumeIntegralInRange(0, 8)) {
      case 0:
      case 1:
        controls[data.ConsumeIntegralInRange(0, kControlPortCount - 1)] = PickFloat(data);
        break;
      case 2: {
        const uint32_t count = data.ConsumeIntegralInRange<uint32_t>(0, kMaxBlock);
        if (count > budget) break;
        budget -= count;
        for (int c = 0; c < ports; ++c) FillSignal(data, in[c], count, random);
        descriptor->run(instance, count);
        for (int c = 0; c < ports; ++c) {
          const float* written = inPlace ? in[c].data() : out[c].data();
          for (uint32_t i = 0; i < count; ++i)
            if (!std::isfinite(written[i])) Fail("an output sample is not finite");
        }
        const int frame = static_cast<int>(latency) / 2;
        if (latency != 2.0f * frame || frame < kMinFrameSize || frame > kMaxFrameSize ||
            (frame & (frame - 1)) != 0)
          Fail("the latency port does not hold twice a frame size");
        break;
      }
      case 3: {  // the worker's jobs, which may answer
        const int jobs = host.jobCount;
        host.jobCount = 0;
        for (int i = 0; i < jobs; ++i)
          worker->work(instance, &Host::Respond, &host, host.jobs[i].size,
                       host.jobs[i].data.data());
        break;
      }
      case 4: {  // the answers, on the audio thread between runs
        const int answers = host.answerCount;
        host.answerCount = 0;
        for (int i = 0; i < answers; ++i)
          worker->work_response(instance, host.answers[i].size, host.answers[i].data.data());
        break;
      }
      case 5: {
        std::vector<StateItem> items(data.ConsumeIntegralInRange(0, 6));
        for (StateItem& item : items) {
          item.key = stateKeys[data.ConsumeIntegralInRange<size_t>(0, std::size(stateKeys) - 1)];
          item.type = stateTypes[data.ConsumeIntegralInRange<size_t>(0, std::size(stateTypes) - 1)];
          item.value = data.ConsumeBytes(data.ConsumeIntegralInRange<size_t>(0, 300));
        }
        state->restore(instance, Retrieve, &items, 0, nullptr);
        break;
      }
      case 6: {
        std::vector<StateItem> saved;
        if (state->save(instance, Store, &saved, 0, nullptr) != LV2_STATE_SUCCESS)
          Fail("the state cannot be saved");
        break;
      }
      case 7:
        if (data.ConsumeBool()) {
          descriptor->deactivate != nullptr ? descriptor->deactivate(instance) : void();
          descriptor->activate(instance);
        } else {
          host.jobCount = host.answerCount = 0;  // the host stops its worker
        }
        break;
      default:
        descriptor->run(instance, 0);
        break;
    }
  }
  descriptor->cleanup(instance);
  return 0;
}
