/*
 * Drives one plug-in instance the way a host would, all on the calling thread. What the plug-in
 * schedules is queued in jobs_, work() takes it from there and queues its replies in answers_, and
 * work_response() gets those back. The plug-in keeps pointers to this object and to its port
 * values, so a host must stay at its address, and the library must outlive it.
 */
#include "tests/lv2/lv2_host.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

#include "lv2/control_ports.h"
#include "lv2/effect_core.h"

Lv2Library::Lv2Library() {
  const std::string path = std::string(VOXCLEAN_LV2_BUNDLE) + "/VoxClean.so";
  // RTLD_NOW resolves every symbol here, so a missing one fails with a dlerror() text instead of
  // at some later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + dlerror());
}

Lv2Library::~Lv2Library() {
  dlclose(handle_);
}

const LV2_Descriptor* Lv2Library::Find(const std::string& uri) const {
  using DescriptorFunction = const LV2_Descriptor* (*)(uint32_t);
  auto function = reinterpret_cast<DescriptorFunction>(dlsym(handle_, "lv2_descriptor"));
  if (function == nullptr) return nullptr;
  // The entry point returns null for the first index past its last plug-in, which ends the search.
  for (uint32_t i = 0; const LV2_Descriptor* d = function(i); ++i)
    if (uri == d->URI) return d;
  return nullptr;
}

int ControlPortIndex(const std::string& symbol) {
  const int index = FindControlPort(symbol.c_str());
  // Throwing here keeps a misspelled symbol from becoming a negative index into controls_.
  if (index < 0) throw std::invalid_argument("no port " + symbol);
  return index;
}

Lv2Host::Lv2Host(const Lv2Library& library, const std::string& uri, double rate, int channels,
                 bool withWorker)
    : descriptor_(library.Find(uri)), channels_(channels), controls_(kControlPortCount, 0.0f) {
  if (descriptor_ == nullptr) throw std::runtime_error("no plug-in " + uri);
  map_.handle = this;
  map_.map = [](LV2_URID_Map_Handle handle, const char* u) {
    return static_cast<Lv2Host*>(handle)->Map(u);
  };
  // The schedule structure is a member, as is the map, because the plug-in calls through it in
  // later runs, long after the constructor's local feature list is gone.
  schedule_.handle = this;
  schedule_.schedule_work = &Lv2Host::Schedule;
  const LV2_Feature mapFeature{LV2_URID__map, &map_};
  const LV2_Feature scheduleFeature{LV2_WORKER__schedule, &schedule_};
  // The list ends at its first null, so without the worker the plug-in sees URID mapping alone.
  const LV2_Feature* features[] = {&mapFeature, withWorker ? &scheduleFeature : nullptr, nullptr};
  instance_ = descriptor_->instantiate(descriptor_, rate, VOXCLEAN_LV2_BUNDLE, features);
  if (instance_ == nullptr) throw std::runtime_error("instantiate failed");
  // Fetched even without the schedule feature; it is only used once a job or an answer is queued.
  worker_ =
      static_cast<const LV2_Worker_Interface*>(descriptor_->extension_data(LV2_WORKER__interface));
  // The ports start at their defaults, as the description gives them.
  const PortValues defaults = EffectCore::StartSettings(static_cast<int32_t>(rate), channels).ports;
  for (int i = 0; i < kControlPortCount; ++i) controls_[i] = static_cast<float>(defaults.value[i]);
  // The plug-in holds these addresses from now on: controls_ got its full size in the initializer
  // list and must not be resized.
  for (int i = 0; i < kControlPortCount; ++i)
    descriptor_->connect_port(instance_, i, &controls_[i]);
  descriptor_->connect_port(instance_, kLatencyPort, &latency_);
  if (descriptor_->activate != nullptr) descriptor_->activate(instance_);
}

Lv2Host::~Lv2Host() {
  // Queued work needs a live instance, so it is finished before cleanup(). After DropWork() there
  // is nothing left to do here.
  DoWork();
  if (descriptor_->deactivate != nullptr) descriptor_->deactivate(instance_);
  descriptor_->cleanup(instance_);
}

void Lv2Host::Set(const std::string& symbol, float value) {
  controls_[ControlPortIndex(symbol)] = value;
}

void Lv2Host::Run(const std::vector<const float*>& in, const std::vector<float*>& out,
                  uint32_t count) {
  RunOnly(in, out, count);
  DoWork();
}

void Lv2Host::RunOnly(const std::vector<const float*>& in, const std::vector<float*>& out,
                      uint32_t count) {
  for (int c = 0; c < channels_; ++c) {
    // Inputs come first, then outputs: with 2 channels the inputs are kFirstAudioPort + 0 and + 1,
    // the outputs + 2 and + 3. They are connected anew for each block because the buffers change.
    descriptor_->connect_port(instance_, kFirstAudioPort + c, const_cast<float*>(in[c]));
    descriptor_->connect_port(instance_, kFirstAudioPort + channels_ + c, out[c]);
  }
  descriptor_->run(instance_, count);
}

void Lv2Host::Settle() {
  for (int c = 0; c < channels_; ++c) {
    // With zero samples there is no audio to read or write, and null leaves no pointer to an
    // earlier block's buffers.
    descriptor_->connect_port(instance_, kFirstAudioPort + c, nullptr);
    descriptor_->connect_port(instance_, kFirstAudioPort + channels_ + c, nullptr);
  }
  descriptor_->run(instance_, 0);
  DoWork();
}

uint32_t Lv2Host::Map(const char* uri) {
  // URIDs are the index plus one, since LV2 reserves 0: the first URI gets 1, and Unmap subtracts
  // it again. A known URI keeps its number.
  for (size_t i = 0; i < uris_.size(); ++i)
    if (uris_[i] == uri) return static_cast<uint32_t>(i + 1);
  uris_.push_back(uri);
  return static_cast<uint32_t>(uris_.size());
}

LV2_Worker_Status Lv2Host::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data) {
  Lv2Host& self = *static_cast<Lv2Host*>(handle);
  // A ninth job or one above 4096 bytes is refused and leaves the queue as it was.
  if (self.jobCount_ == static_cast<int>(self.jobs_.size()) || size > self.jobs_[0].data.size())
    return LV2_WORKER_ERR_NO_SPACE;
  Message& job = self.jobs_[self.jobCount_++];
  job.size = size;
  // Copied, because the caller's data need not outlive this call.
  std::memcpy(job.data.data(), data, size);
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Lv2Host::Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                   const void* data) {
  Lv2Host& self = *static_cast<Lv2Host*>(handle);
  if (self.answerCount_ == static_cast<int>(self.answers_.size()) ||
      size > self.answers_[0].data.size())
    return LV2_WORKER_ERR_NO_SPACE;
  Message& answer = self.answers_[self.answerCount_++];
  answer.size = size;
  std::memcpy(answer.data.data(), data, size);
  return LV2_WORKER_SUCCESS;
}

void Lv2Host::DoWork() {
  // Answers may schedule more work (the old effect to free): until nothing is left.
  while (WorkPending()) {
    DoJobs();
    DeliverAnswers();
  }
}

void Lv2Host::DoJobs() {
  const int jobs = jobCount_;
  // Cleared before the loop, so that a job scheduled meanwhile counts for the next round instead
  // of being wiped.
  jobCount_ = 0;
  for (int i = 0; i < jobs; ++i) {
    // A copy, as a newly scheduled job could reuse this slot.
    const Message job = jobs_[i];
    worker_->work(instance_, &Lv2Host::Respond, this, job.size, job.data.data());
  }
}

void Lv2Host::DeliverAnswers() {
  const int answers = answerCount_;
  answerCount_ = 0;
  // Jobs scheduled from here land in jobs_, which keeps WorkPending() true and DoWork() looping.
  for (int i = 0; i < answers; ++i)
    worker_->work_response(instance_, answers_[i].size, answers_[i].data.data());
}

std::map<std::string, Lv2Host::Property> Lv2Host::Save() {
  const auto* state =
      static_cast<const LV2_State_Interface*>(descriptor_->extension_data(LV2_STATE__interface));
  std::map<std::string, Property> saved;
  // The callback captures nothing, so that it converts to a C function pointer; host and map
  // travel in the handle. Keys and types are kept as URIs because each host numbers its own, which
  // lets another instance restore them.
  auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                  uint32_t type, uint32_t) {
    auto& pair = *static_cast<std::pair<Lv2Host*, std::map<std::string, Property>*>*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(value);
    (*pair.second)[pair.first->Unmap(key)] = {pair.first->Unmap(type),
                                              std::vector<uint8_t>(bytes, bytes + size)};
    return LV2_STATE_SUCCESS;
  };
  std::pair<Lv2Host*, std::map<std::string, Property>*> handle{this, &saved};
  if (state->save(instance_, store, &handle, 0, nullptr) != LV2_STATE_SUCCESS)
    throw std::runtime_error("save failed");
  return saved;
}

void Lv2Host::Restore(const std::map<std::string, Property>& saved) {
  const auto* state =
      static_cast<const LV2_State_Interface*>(descriptor_->extension_data(LV2_STATE__interface));
  struct Handle {
    Lv2Host* host;
    const std::map<std::string, Property>* saved;
  } handle{this, &saved};
  auto retrieve = [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type,
                     uint32_t* flags) -> const void* {
    const Handle& self = *static_cast<const Handle*>(h);
    const auto found = self.saved->find(self.host->Unmap(key));
    // Null tells the plug-in that the property was not saved.
    if (found == self.saved->end()) return nullptr;
    *size = found->second.value.size();
    *type = self.host->Map(found->second.type.c_str());
    *flags = LV2_STATE_IS_POD;
    // Points into the caller's map, which outlives the restore() call.
    return found->second.value.data();
  };
  if (state->restore(instance_, retrieve, &handle, 0, nullptr) != LV2_STATE_SUCCESS)
    throw std::runtime_error("restore failed");
}
