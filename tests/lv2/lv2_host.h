// A small LV2 host for the plug-in's tests: loads VoxClean.so from the built bundle, gives it
// URID mapping and a worker whose jobs run after each run() (as a host's worker thread would,
// but in a fixed order), connects every port and runs blocks of any length.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Lv2Library {
 public:
  Lv2Library();  // loads the bundle's library; throws when it cannot
  ~Lv2Library();
  const LV2_Descriptor* Find(const std::string& uri) const;

 private:
  void* handle_ = nullptr;
};

class Lv2Host {
 public:
  // An instance of the plug-in of that URI at rate, with the worker or without.
  Lv2Host(const Lv2Library& library, const std::string& uri, double rate, int channels,
          bool withWorker = true);
  ~Lv2Host();

  // Sets a control port by symbol (taking effect at the next run).
  void Set(const std::string& symbol, float value);
  float Latency() const { return latency_; }
  // Runs count samples of every channel (in and out hold count samples each); then the worker
  // does what run() asked of it and delivers its answers.
  void Run(const std::vector<const float*>& in, const std::vector<float*>& out, uint32_t count);
  // Runs no samples: control changes and rebuilds take effect.
  void Settle();
  // The pieces of Run, for counting what happens on the audio thread: the plug-in's run() alone,
  // the worker's jobs (its own thread), and the delivery of the worker's answers (audio thread).
  void RunOnly(const std::vector<const float*>& in, const std::vector<float*>& out, uint32_t count);
  void DoJobs();
  void DeliverAnswers();
  bool WorkPending() const { return jobCount_ > 0 || answerCount_ > 0; }
  // Forgets the jobs and answers not yet handled, as a host does that stops its worker before it
  // frees the instance.
  void DropWork() { jobCount_ = answerCount_ = 0; }

  // The state through the state interface, as property key -> bytes (with the type).
  struct Property {
    std::string type;
    std::vector<uint8_t> value;
  };
  std::map<std::string, Property> Save();
  void Restore(const std::map<std::string, Property>& state);

  uint32_t Map(const char* uri);
  const char* Unmap(uint32_t urid) const { return uris_.at(urid - 1).c_str(); }

 private:
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data);
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                   const void* data);
  void DoWork();

  const LV2_Descriptor* descriptor_;
  LV2_Handle instance_ = nullptr;
  int channels_;
  std::vector<float> controls_;
  float latency_ = 0;
  std::vector<std::string> uris_;
  LV2_URID_Map map_;
  LV2_Worker_Schedule schedule_;
  const LV2_Worker_Interface* worker_ = nullptr;
  // Jobs and answers in fixed storage: run() must be able to schedule without the host
  // allocating either.
  struct Message {
    uint32_t size;
    std::array<uint8_t, 4096> data;
  };
  std::array<Message, 8> jobs_{}, answers_{};
  int jobCount_ = 0, answerCount_ = 0;
};

// Control port symbols of the plug-in.
int ControlPortIndex(const std::string& symbol);
