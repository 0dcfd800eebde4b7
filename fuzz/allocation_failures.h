// Allocation failures injected into the effect: while an effect operation runs (armed), the
// global operator new counts the allocations and fails the one the fuzz input chose, either
// that one alone or it and every one after it. The host's own answers to the effect's
// callbacks run paused: their allocations are the host's, not the effect's.
//
// One input at a time on one thread, as the fuzzer runs.
#pragma once

#include <cstdint>

enum class FailureMode : uint8_t {
  kNone,    // no allocation fails
  kOnce,    // the chosen allocation fails, the later ones succeed
  kFromOn,  // the chosen allocation and every later one fail
};

// The plan for one input: allocation number failAt (1 = the first) of the armed ones fails.
void PlanAllocationFailures(FailureMode mode, uint32_t failAt);

// How many armed allocations have failed under the current plan.
uint32_t FailedAllocations();

// Arms the injection for its lifetime (around one effect operation).
class ArmedAllocationFailures {
 public:
  ArmedAllocationFailures();
  ~ArmedAllocationFailures();
  ArmedAllocationFailures(const ArmedAllocationFailures&) = delete;
  ArmedAllocationFailures& operator=(const ArmedAllocationFailures&) = delete;
};

// Suspends the injection for its lifetime (around the host's answer to a callback).
class PausedAllocationFailures {
 public:
  PausedAllocationFailures();
  ~PausedAllocationFailures();
  PausedAllocationFailures(const PausedAllocationFailures&) = delete;
  PausedAllocationFailures& operator=(const PausedAllocationFailures&) = delete;
};
