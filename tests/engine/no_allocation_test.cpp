// Process must not allocate: every global allocation is counted while a block runs.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "gtest/gtest.h"
#include "tests/engine/engine_fixture.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* CountedAllocation(size_t size) {
  if (counting.load()) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) {
  return CountedAllocation(size);
}
void* operator new[](size_t size) {
  return CountedAllocation(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (counting.load()) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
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

namespace {

TEST(Process, AllocatesNothing) {
  struct Case {
    int32_t rate, frame;
    int bypass, shelving;
  };
  const Case cases[] = {{48000, 1024, 0, SHELVING_UP_STREAM},
                        {16000, 2048, 0, SHELVING_DOWN_STREAM},
                        {44100, 1024, 1, SHELVING_BYPASS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    std::unique_ptr<Engine> effect = MakeEngine(c.rate);
    effect->settings.bypass = c.bypass;
    effect->settings.shelvingPosition = c.shelving;
    effect->Reset();
    Frame frame(2, c.frame);
    for (int block = 0; block < 50; ++block) {
      for (int i = 0; i < c.frame; ++i) {
        frame.in[0][i] = 6000.0 * std::sin(0.01 * (block * c.frame + i)) + (std::rand() % 200);
        frame.in[1][i] = block % 5 == 0 ? 0.0 : frame.in[0][i];
      }
      counting = true;
      frame.RunThrough(*effect);
      counting = false;
    }
    EXPECT_EQ(0, allocations.load());
  }
}

}  // namespace
