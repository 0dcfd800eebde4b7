// Ratios of two costs that stay steady on a shared, loaded machine: bursts of the two sides
// alternate, and the ratio is the median over the pairs of bursts. Load, clock speed and cache
// contention from other processes change within a second and reach both sides of a pair alike;
// the median drops the pairs that a preemption or a migration hit.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// Processor time of this process, as the benchmarks' own times: a loaded machine does not
// inflate it.
inline double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Processor seconds per call of work, over a burst of calls of about burstSeconds. Reading
// the processor clock costs a system call (some hundred nanoseconds, as much as a short call of
// work), so the calls go in batches that double until a batch lasts 1/64 of the burst.
constexpr double kBurstSeconds = 0.002;
template <typename Work>
double BurstSecondsPerCall(Work& work, double burstSeconds) {
  long calls = 0, batch = 1;
  const double begin = CpuSeconds();
  double elapsed = 0.0;
  do {
    for (long i = 0; i < batch; ++i) work();
    calls += batch;
    const double now = CpuSeconds() - begin;
    if (now - elapsed < burstSeconds / 64) batch *= 2;
    elapsed = now;
  } while (elapsed < burstSeconds);
  return elapsed / static_cast<double>(calls);
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The time per unit of work over the time per unit of reference, each from a burst of calls,
// one pair of bursts (of burstSeconds each) per call of Pair.
class InterleavedRatio {
 public:
  explicit InterleavedRatio(double burstSeconds = kBurstSeconds) : burstSeconds_(burstSeconds) {}
  // Returns the time per unit of work.
  template <typename Work, typename Reference>
  double Pair(Work& work, double workUnits, Reference& reference, double referenceUnits) {
    const double ref = BurstSecondsPerCall(reference, burstSeconds_) / referenceUnits;
    const double own = BurstSecondsPerCall(work, burstSeconds_) / workUnits;
    ratios_.push_back(own / ref);
    own_.push_back(own);
    reference_.push_back(ref);
    return own;
  }
  double Median() const { return bench::Median(ratios_); }

  // Medians over a set of pairs: time per unit of work and of reference (seconds), and ratio.
  struct Summary {
    double work, reference, ratio;
  };
  Summary All() const { return Over(ratios_.size()); }
  // Over the quarter of the pairs whose reference burst was fastest: the moments when the
  // machine's other load left this core alone. A loaded core slows the two sides unequally
  // (the one that issues more instructions per cycle loses more), so the plain median moves
  // with the load over seconds; this one holds still.
  Summary Quiet() const { return Over((ratios_.size() + 3) / 4); }

 private:
  // The medians over the count pairs with the fastest reference bursts.
  Summary Over(size_t count) const {
    std::vector<size_t> order(ratios_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return reference_[a] < reference_[b]; });
    std::vector<double> work, reference, ratios;
    for (size_t i = 0; i < count; ++i) {
      work.push_back(own_[order[i]]);
      reference.push_back(reference_[order[i]]);
      ratios.push_back(ratios_[order[i]]);
    }
    return {bench::Median(work), bench::Median(reference), bench::Median(ratios)};
  }

  double burstSeconds_;
  std::vector<double> ratios_, own_, reference_;
};

// The benchmark loop over pairs of bursts: one pair per iteration (run with
// ->Iterations(kPairs)->UseManualTime()), reported as the time per unit of work (manual time) and
// the median ratio in the counter name. Returns the ratio's record.
constexpr int kPairs = 60;
template <typename Work, typename Reference>
InterleavedRatio MeasureRatio(benchmark::State& state, const char* name, Work work,
                              double workUnits, Reference reference, double referenceUnits,
                              double burstSeconds = kBurstSeconds) {
  InterleavedRatio ratio(burstSeconds);
  work();
  reference();
  for (auto _ : state) {
    state.SetIterationTime(ratio.Pair(work, workUnits, reference, referenceUnits));
  }
  state.counters[name] = ratio.Median();
  return ratio;
}

}  // namespace bench
