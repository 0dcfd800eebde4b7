// The plug-in under a host's changes, through its descriptor: values no port should carry, a
// rebuild in the middle of a stream in every worker mode, the latency port against the output,
// the mono variant, and an instance freed while the worker still holds an effect.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/lv2/lv2_host.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr double kRate = 48000;
const char kUri2[] = "urn:voxclean:lv2:2ch";
const char kUriMono[] = "urn:voxclean:lv2:mono";

const Lv2Library& Library() {
  static const Lv2Library library;
  return library;
}

// Noise with a tone bursting out of it: never silent.
std::vector<std::vector<float>> Signal(int channels, int frames, unsigned seed = 3) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::vector<std::vector<float>> in(channels, std::vector<float>(frames));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i)
      in[c][i] = noise(random) + ((i / 9000) % 2 == 1 ? 0.3f * std::sin(0.03f * i + c) : 0.0f);
  return in;
}

// How the host runs the worker: none (the effect is built inside run()), after every run, or
// three runs late.
enum class Worker { None, AfterEachRun, Late };

struct Change {
  const char* symbol;
  float value;
};

// Renders in through host in blocks of 256; before block changeAt the changes are made. After
// each block, onBlock(block, host) may look at the host.
std::vector<std::vector<float>> Render(Lv2Host& host, const std::vector<std::vector<float>>& in,
                                       Worker worker, int changeAt,
                                       const std::vector<Change>& changes,
                                       const std::function<void(int, Lv2Host&)>& onBlock = {}) {
  const int channels = static_cast<int>(in.size());
  const int frames = static_cast<int>(in[0].size());
  constexpr int kBlock = 256;
  std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
  for (int block = 0; block * kBlock < frames; ++block) {
    if (block == changeAt)
      for (const Change& change : changes) host.Set(change.symbol, change.value);
    const int at = block * kBlock;
    const uint32_t count = static_cast<uint32_t>(std::min(kBlock, frames - at));
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (int c = 0; c < channels; ++c) {
      ins.push_back(in[c].data() + at);
      outs.push_back(out[c].data() + at);
    }
    host.RunOnly(ins, outs, count);
    if (worker == Worker::AfterEachRun || (worker == Worker::Late && block % 3 == 2)) {
      while (host.WorkPending()) {
        host.DoJobs();
        host.DeliverAnswers();
      }
    }
    if (onBlock) onBlock(block, host);
  }
  return out;
}

std::unique_ptr<Lv2Host> MakeHost(Worker worker, const char* uri = kUri2, int ports = 2) {
  return std::make_unique<Lv2Host>(Library(), uri, kRate, ports, worker != Worker::None);
}

const Worker kWorkerModes[] = {Worker::None, Worker::AfterEachRun, Worker::Late};

const char* Name(Worker worker) {
  return worker == Worker::None ? "no worker" : worker == Worker::AfterEachRun ? "worker" : "late";
}

// The longest run of samples of a channel, after skip, that are digital silence.
int LongestSilence(const std::vector<float>& channel, int skip) {
  int longest = 0, run = 0;
  for (size_t i = skip; i < channel.size(); ++i) {
    run = channel[i] == 0.0f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

TEST(PluginChanges, NonFiniteAndHugePortValuesChangeNothingTheEffectWouldNot) {
  const auto in = Signal(2, 24000);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const char* const symbols[] = {"internal_framesize_pot2",
                                 "psd_est_history_len",
                                 "hp_order",
                                 "lp_order",
                                 "gain_out_db",
                                 "speech_model",
                                 "bypass",
                                 "algorithm_reset",
                                 "hp_freq",
                                 "kaiser_win_param"};
  for (Worker worker : kWorkerModes) {
    auto plain = MakeHost(worker);
    const auto reference = Render(*plain, in, worker, 20, {});
    for (const char* symbol : symbols) {
      // A value that is no number changes nothing: the output is as without it.
      for (float value : {nan, inf, -inf}) {
        SCOPED_TRACE(::testing::Message() << Name(worker) << ", " << symbol << " = " << value);
        auto host = MakeHost(worker);
        EXPECT_EQ(Render(*host, in, worker, 20, {{symbol, value}}), reference);
        EXPECT_EQ(host->Latency(), 1024);
      }
      // A value far out of range is held to the port's limits before any conversion: the
      // sanitized build aborts on an overflowing one.
      for (float value : {-3e9f, -2147483648.0f, 3e38f, -3e38f}) {
        SCOPED_TRACE(::testing::Message() << Name(worker) << ", " << symbol << " = " << value);
        auto host = MakeHost(worker);
        const auto out = Render(*host, in, worker, 20, {{symbol, value}});
        for (const auto& channel : out)
          for (float sample : channel) ASSERT_TRUE(std::isfinite(sample));
        const float latency = host->Latency();
        EXPECT_TRUE(latency >= 32 && latency <= 32768) << latency;
      }
    }
  }
}

TEST(PluginChanges, ARebuildMidStreamKeepsTheAudioGoing) {
  const auto in = Signal(2, 48000);
  struct Case {
    std::vector<Change> changes;
    float latencyAfter;
  };
  const Case cases[] = {
      {{{"internal_framesize_pot2", 1024}}, 2048},
      {{{"internal_framesize_pot2", 128}}, 256},
      {{{"psd_est_history_len", 40}}, 1024},
      {{{"hp_order", 6}}, 1024},
      {{{"lp_order", 2}}, 1024},
      // "Algorithm Reset" brings the frame size by rate: 1024.
      {{{"algorithm_reset", 1}}, 2048},
      // A preset from the host: several ports at once.
      {{{"internal_framesize_pot2", 0}, {"psd_est_history_len", 0}, {"gain_out_db", 6}}, 2048},
  };
  for (Worker worker : kWorkerModes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << Name(worker) << ", " << c.changes[0].symbol << " = " << c.changes[0].value);
      auto host = MakeHost(worker);
      std::vector<float> latencies;
      const auto out = Render(*host, in, worker, 80, c.changes,
                              [&](int, Lv2Host& h) { latencies.push_back(h.Latency()); });
      // Nothing silent after the first latency: not one frame (the shortest, 128) of zeros.
      for (const auto& channel : out) EXPECT_LT(LongestSilence(channel, 1024), 128);
      // The latency before the change holds until the new effect is heard, and then its own.
      EXPECT_EQ(latencies[79], 1024);
      EXPECT_EQ(latencies.back(), c.latencyAfter);
    }
  }
}

TEST(PluginChanges, AfterARebuildTheOutputComesAtTheReportedLatency) {
  // In bypass the input comes out unchanged, delayed by the latency: an impulse shows where.
  for (Worker worker : kWorkerModes) {
    for (float frameSize : {1024.0f, 256.0f}) {
      SCOPED_TRACE(::testing::Message() << Name(worker) << ", frame size " << frameSize);
      const int frames = 48000;
      std::vector<std::vector<float>> in(2, std::vector<float>(frames, 1e-4f));
      const int impulse = 40000;
      for (auto& channel : in) channel[impulse] = 0.5f;
      auto host = MakeHost(worker);
      host->Set("bypass", 1);
      host->Set("shelving_position", 2);
      const auto out = Render(*host, in, worker, 40, {{"internal_framesize_pot2", frameSize}});
      const int latency = static_cast<int>(host->Latency());
      EXPECT_EQ(latency, 2 * static_cast<int>(frameSize));
      for (const auto& channel : out) {
        EXPECT_NEAR(channel[impulse + latency], 0.5f, 1e-7);
        EXPECT_NEAR(channel[impulse + latency - 1], 1e-4f, 1e-7);
      }
    }
  }
}

TEST(PluginChanges, TheMonoVariantIsTheTwoChannelOneWithItsSignalOnBoth) {
  const auto mono = Signal(1, 48000);
  const std::vector<std::vector<float>> both = {mono[0], mono[0]};
  for (Worker worker : kWorkerModes) {
    SCOPED_TRACE(Name(worker));
    const std::vector<Change> change = {{"gain_out_db", 3}, {"internal_framesize_pot2", 256}};
    auto monoHost = MakeHost(worker, kUriMono, 1);
    auto stereoHost = MakeHost(worker);
    const auto out = Render(*monoHost, mono, worker, 60, change);
    const auto reference = Render(*stereoHost, both, worker, 60, change);
    EXPECT_EQ(out[0], reference[0]);
    EXPECT_EQ(monoHost->Latency(), 512);
  }
}

#if defined(__SANITIZE_ADDRESS__)
TEST(PluginChanges, AnInstanceFreedWithWorkPendingLeavesNoEffectBehind) {
  const auto in = Signal(2, 4096);
  std::vector<float> left(4096), right(4096);
  const std::vector<const float*> ins = {in[0].data(), in[1].data()};
  const std::vector<float*> outs = {left.data(), right.data()};
  {
    // Built on the worker, its answer never delivered.
    Lv2Host host(Library(), kUri2, kRate, 2);
    host.Set("internal_framesize_pot2", 256);
    host.RunOnly(ins, outs, 2048);
    host.DoJobs();
    host.DropWork();
  }
  {
    // An old effect handed to the worker to be freed, the job never run.
    Lv2Host host(Library(), kUri2, kRate, 2);
    host.RunOnly(ins, outs, 2048);
    host.Set("internal_framesize_pot2", 256);
    host.Run(ins, outs, 2048);
    host.RunOnly(ins, outs, 2048);
    host.DropWork();
  }
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

}  // namespace
