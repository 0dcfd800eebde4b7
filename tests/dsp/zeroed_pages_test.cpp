// Zeroed storage: every size gives zeros that can be written to the last double, whether it
// comes in small pages or is rounded up to huge ones; a new allocation replaces the old one.
#include "dsp/zeroed_pages.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "gtest/gtest.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace {

// Below and across a small page, just below and at half a huge page (where the rounding to huge
// pages starts), and past one huge page (the noise histories of two channels at 48 kHz).
constexpr size_t kSizes[] = {1, 511, 513, 65535, 131072, 262145, 400000};

TEST(ZeroedPages, EverySizeIsZeroAndWritableToTheEnd) {
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    ZeroedPages pages;
    pages.Allocate(size);
    ASSERT_FALSE(pages.Empty());
    ASSERT_EQ(pages.Size(), size);
    double* data = pages.Data();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(double), 0u);
    size_t nonZero = 0;
    for (size_t i = 0; i < size; ++i) nonZero += data[i] != 0.0;
    EXPECT_EQ(nonZero, 0u);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<double>(i);
    EXPECT_EQ(data[size - 1], static_cast<double>(size - 1));
  }
}

#if defined(__linux__)
// The page faults this thread has taken so far (they need no disk: the kernel gives a page).
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Every page is in memory once allocated: writing the whole block, as the audio thread later
// does, takes no page fault, in small pages and in the block rounded up to huge ones.
TEST(ZeroedPages, WritingTheBlockTakesNoPageFault) {
  for (size_t size : {size_t{100000}, size_t{400000}}) {
    SCOPED_TRACE(size);
    ZeroedPages pages;
    pages.Allocate(size);
    double* data = pages.Data();
    const long before = MinorFaults();
    for (size_t i = 0; i < size; ++i) data[i] = 1.0;
    EXPECT_EQ(MinorFaults() - before, 0);
  }
}
#endif

TEST(ZeroedPages, AllocateReplacesAndReleaseEmpties) {
  ZeroedPages pages;
  pages.Allocate(300000);
  pages.Data()[299999] = 5.0;
  // The new storage is zero again, whatever the old one held.
  pages.Allocate(1000);
  EXPECT_EQ(pages.Size(), 1000u);
  EXPECT_EQ(pages.Data()[999], 0.0);
  pages.Release();
  EXPECT_TRUE(pages.Empty());
  EXPECT_EQ(pages.Size(), 0u);
  pages.Release();  // harmless
  pages.Allocate(0);
  EXPECT_TRUE(pages.Empty());
}

TEST(ZeroedPages, MovingHandsOverTheStorage) {
  ZeroedPages a;
  a.Allocate(4096);
  a.Data()[7] = 3.0;
  ZeroedPages b(std::move(a));
  EXPECT_TRUE(a.Empty());
  ASSERT_EQ(b.Size(), 4096u);
  EXPECT_EQ(b.Data()[7], 3.0);
  ZeroedPages c;
  c.Allocate(10);
  c = std::move(b);
  EXPECT_EQ(c.Data()[7], 3.0);
}

// A released block serves the next allocation that it fits, cleared, and one that it would hold
// at a small fraction of its size gets a block of its own; a block that fits serves again for
// the storage that holds it (Serves).
TEST(ZeroedPages, AReleasedBlockServesTheNextAllocationThatFitsIt) {
  const double* released = nullptr;
  {
    ZeroedPages pages;
    pages.Allocate(300000);
    for (size_t i = 0; i < 300000; ++i) pages.Data()[i] = 1.0 + static_cast<double>(i);
    released = pages.Data();
    EXPECT_TRUE(pages.Serves(280000));
    EXPECT_FALSE(pages.Serves(1000));
    EXPECT_FALSE(pages.Serves(pages.Capacity() + 1));
    EXPECT_GE(pages.Capacity(), 300000u);
  }
  ZeroedPages small;
  small.Allocate(1000);  // 8 kB would hold 2.4 MB idle: a block of its own
  EXPECT_NE(released, small.Data());
  ZeroedPages again;
  again.Allocate(280000);
  EXPECT_EQ(released, again.Data());
  size_t nonZero = 0;
  for (size_t i = 0; i < 280000; ++i) nonZero += again.Data()[i] != 0.0;
  EXPECT_EQ(nonZero, 0u);
#if defined(__linux__)
  const long before = MinorFaults();
  for (size_t i = 0; i < 280000; ++i) again.Data()[i] = 1.0;
  EXPECT_EQ(MinorFaults() - before, 0);
#endif
}

// A user that reports its writes passes on how far it wrote: the next allocation from its block
// is zero all the same, and clearing sets to 0 what was written.
TEST(ZeroedPages, AReportingUserPassesOnHowFarItWrote) {
  {
    ZeroedPages pages;
    pages.Allocate(300000);
    for (size_t i = 0; i < 1000; ++i) pages.Data()[i] = 2.0;
    pages.MarkWritten(1000);
    EXPECT_EQ(1000u, pages.Written());
  }
  ZeroedPages again;
  again.Allocate(280000);
  EXPECT_EQ(0u, again.Written());
  size_t nonZero = 0;
  for (size_t i = 0; i < 280000; ++i) nonZero += again.Data()[i] != 0.0;
  EXPECT_EQ(nonZero, 0u);
  for (size_t i = 0; i < 50; ++i) again.Data()[i] = 3.0;
  again.MarkWritten(50);
  again.Clear(10, 200);
  EXPECT_EQ(3.0, again.Data()[9]);
  for (size_t i = 10; i < 50; ++i) ASSERT_EQ(0.0, again.Data()[i]) << i;
}

TEST(ZeroedPages, AnImpossibleSizeThrowsAndHoldsNothing) {
  ZeroedPages pages;
  pages.Allocate(16);
  EXPECT_THROW(pages.Allocate(SIZE_MAX / sizeof(double) + 1), std::bad_alloc);
  EXPECT_TRUE(pages.Empty());
  EXPECT_THROW(pages.Allocate(SIZE_MAX / sizeof(double)), std::bad_alloc);
  EXPECT_TRUE(pages.Empty());
}

}  // namespace
