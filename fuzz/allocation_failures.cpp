/*
 * Replaces the global new and delete so that chosen allocations fail on purpose.
 * PlanAllocationFailures sets the plan and clears the counts, and the two scope classes decide
 * when ShouldFail counts at all. The throwing and nothrow forms share that decision and differ
 * only in how they report it.
 */
#include "fuzz/allocation_failures.h"

#include <cstdlib>
#include <new>

namespace {

FailureMode mode = FailureMode::kNone;
uint32_t failAt = 0;
uint32_t counted = 0;
uint32_t failed = 0;
// Depths rather than flags, so nested scopes work; a pause wins over any arming.
int armed = 0;
int paused = 0;

// Whether this allocation is to fail (and counts it when armed).
bool ShouldFail() {
  if (mode == FailureMode::kNone || armed == 0 || paused != 0) return false;
  ++counted;
  // With failAt 3, kOnce fails the third allocation only, kFromOn the third and all later ones.
  const bool fail = mode == FailureMode::kOnce ? counted == failAt : counted >= failAt;
  if (fail) ++failed;
  return fail;
}

void* Allocate(size_t size) {
  if (ShouldFail()) return nullptr;
  // malloc may return null for size 0, which would look like a failure.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void PlanAllocationFailures(FailureMode newMode, uint32_t newFailAt) {
  mode = newMode;
  failAt = newFailAt;
  counted = 0;
  failed = 0;
}

uint32_t FailedAllocations() {
  return failed;
}

ArmedAllocationFailures::ArmedAllocationFailures() {
  ++armed;
}
ArmedAllocationFailures::~ArmedAllocationFailures() {
  --armed;
}
PausedAllocationFailures::PausedAllocationFailures() {
  ++paused;
}
PausedAllocationFailures::~PausedAllocationFailures() {
  --paused;
}

// The global allocation functions of the whole fuzzer, over malloc (which AddressSanitizer
// watches). Over-aligned allocations keep the library's own functions: the effect makes none.
void* operator new(size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
// Freeing is never counted, so memory may be released in any state.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
