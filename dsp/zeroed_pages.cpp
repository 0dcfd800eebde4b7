#include "dsp/zeroed_pages.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
constexpr size_t kHugePage = size_t{2} << 20;

// x rounded up to a multiple of step (a power of two), or 0 where that does not fit.
size_t RoundUp(size_t x, size_t step) {
  return x > SIZE_MAX - (step - 1) ? 0 : (x + step - 1) & ~(step - 1);
}

// A private anonymous mapping of `bytes` at an address that is a multiple of `alignment`, or
// nullptr.
char* MapAligned(size_t bytes, size_t alignment) {
  const size_t slack = alignment > 4096 ? alignment : 0;
  if (bytes > SIZE_MAX - slack) return nullptr;
  void* raw =
      mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  char* const begin = static_cast<char*>(raw);
  char* const start =
      reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(begin), alignment));
  // Only the aligned part stays mapped.
  if (start > begin) munmap(begin, static_cast<size_t>(start - begin));
  char* const end = begin + bytes + slack;
  if (end > start + bytes) munmap(start + bytes, static_cast<size_t>(end - (start + bytes)));
  return start;
}
#endif

}  // namespace

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      bytes_(std::exchange(other.bytes_, 0)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void ZeroedPages::Allocate(size_t count) {
  Release();
  if (count == 0) return;
  if (count > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
#if defined(__linux__)
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t needed = count * sizeof(double);
  const bool huge = needed >= kHugePage / 2;
  const size_t bytes = RoundUp(needed, huge ? kHugePage : page);
  char* const start = bytes == 0 ? nullptr : MapAligned(bytes, huge ? kHugePage : page);
  if (start == nullptr) throw std::bad_alloc();
  // Only a hint: where the kernel has no huge pages to give, small ones serve.
  if (huge) madvise(start, bytes, MADV_HUGEPAGE);
  // The mapping reads as zeros already; a write to each page makes the kernel give it now.
  volatile char* const touch = start;
  for (size_t offset = 0; offset < bytes; offset += page) touch[offset] = 0;
  data_ = reinterpret_cast<double*>(start);
  bytes_ = bytes;
#else
  data_ = new double[count]();
#endif
  size_ = count;
}

void ZeroedPages::Release() {
  if (data_ == nullptr) return;
#if defined(__linux__)
  munmap(data_, bytes_);
#else
  delete[] data_;
#endif
  data_ = nullptr;
  size_ = bytes_ = 0;
}
