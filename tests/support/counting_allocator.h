// Counts the global allocations of a test program (and of the libraries it loads that take its
// operator new) while a CountAllocations lives: the proof that a real-time path allocates nothing.
#pragma once

class CountAllocations {
 public:
  CountAllocations();
  ~CountAllocations();
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;
};

// The allocations counted since the last reset (or the start of the program).
long AllocationsCounted();
void ResetAllocationsCounted();
