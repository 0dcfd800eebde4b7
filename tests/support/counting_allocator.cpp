/*
 * Replaces global operator new and delete with malloc and free, so that these forms of new all
 * pass through Allocate, which adds to one shared total while the flag is set.
 */
#include "tests/support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so both are valid for allocations made before main.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(size_t size) noexcept {
  if (counting.load()) ++allocations;
  // malloc(0) may return null, which AllocateOrThrow would take for failure.
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

CountAllocations::CountAllocations() {
  // The total carries on: 3 allocations in one scope and 2 in the next read as 5 without a reset.
  counting = true;
}
CountAllocations::~CountAllocations() {
  counting = false;
}

long AllocationsCounted() {
  return allocations.load();
}
void ResetAllocationsCounted() {
  allocations = 0;
}

// Every global allocation of the program comes here.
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
void operator delete(void* p) noexcept {
  // Matches the malloc in Allocate; frees are not counted.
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
