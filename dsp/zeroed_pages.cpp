#include "dsp/zeroed_pages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

#if defined(__linux__)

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

// Whether a block of `capacity` bytes may hold `needed` bytes: they fit, and at most as many
// again, or one huge page more, would lie unused.
bool Fits(size_t capacity, size_t needed) {
  if (needed == 0 || needed > capacity) return false;
  const size_t unused = capacity - needed;
  return unused <= needed || unused <= kHugePage;
}

// A block of storage as the system gives it: on Linux a mapping, every page faulted in; elsewhere
// zeroed doubles from the free store. Null where it cannot be had. written: the bytes from the
// start that may not be 0.
struct Block {
  char* start = nullptr;
  size_t bytes = 0;
  size_t written = 0;
};

Block NewBlock(size_t needed) {
  Block block;
#if defined(__linux__)
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const bool huge = needed >= kHugePage / 2;
  const size_t bytes = RoundUp(needed, huge ? kHugePage : page);
  char* const start = bytes == 0 ? nullptr : MapAligned(bytes, huge ? kHugePage : page);
  if (start == nullptr) return block;
  // Only a hint: where the kernel has no huge pages to give, small ones serve.
  if (huge) madvise(start, bytes, MADV_HUGEPAGE);
  // The mapping reads as zeros already; a write to each page makes the kernel give it now.
  volatile char* const touch = start;
  for (size_t offset = 0; offset < bytes; offset += page) touch[offset] = 0;
  block.start = start;
  block.bytes = bytes;
#else
  block.start = reinterpret_cast<char*>(new (std::nothrow) double[needed / sizeof(double)]());
  block.bytes = block.start == nullptr ? 0 : needed;
#endif
  return block;
}

void FreeBlock(Block block) {
  if (block.start == nullptr) return;
#if defined(__linux__)
  munmap(block.start, block.bytes);
#else
  delete[] reinterpret_cast<double*>(block.start);
#endif
}

// The block of the storage released last, kept (up to kSpareLimit) for the next allocation that
// it fits, anywhere in the process: a host that makes an effect again (to check a request
// before it makes the one for the audio, or for the next file), or a binding that builds a new
// engine while the old one runs and then drops the old one, then takes no new pages, which the
// system would have to fault in and zero. Its first bytes hold its length and how far it was
// written. An atomic exchange hands it over, so that engines on several threads may allocate at
// once.
constexpr size_t kSpareLimit = size_t{16} << 20;
constexpr size_t kSpareHeader = 2 * sizeof(size_t);
std::atomic<char*> spareBlock{nullptr};

Block SpareAt(char* start) {
  Block block{start, 0, 0};
  if (start != nullptr) {
    std::memcpy(&block.bytes, start, sizeof block.bytes);
    std::memcpy(&block.written, start + sizeof block.bytes, sizeof block.written);
  }
  return block;
}

Block TakeSpare() {
  return SpareAt(spareBlock.exchange(nullptr, std::memory_order_acq_rel));
}

// Keeps the block as the spare (the one kept before is freed), or frees it if it is too large.
void KeepSpare(Block block) {
  if (block.bytes > kSpareLimit || block.bytes < kSpareHeader) {
    FreeBlock(block);
    return;
  }
  block.written = std::max(block.written, kSpareHeader);
  std::memcpy(block.start, &block.bytes, sizeof block.bytes);
  std::memcpy(block.start + sizeof block.bytes, &block.written, sizeof block.written);
  FreeBlock(SpareAt(spareBlock.exchange(block.start, std::memory_order_acq_rel)));
}

// The spare goes back to the system when the library is unloaded.
struct SpareRelease {
  ~SpareRelease() { FreeBlock(TakeSpare()); }
} spareRelease;

}  // namespace

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      bytes_(std::exchange(other.bytes_, 0)),
      written_(std::exchange(other.written_, 0)),
      reported_(std::exchange(other.reported_, false)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    bytes_ = std::exchange(other.bytes_, 0);
    written_ = std::exchange(other.written_, 0);
    reported_ = std::exchange(other.reported_, false);
  }
  return *this;
}

void ZeroedPages::Allocate(size_t count) {
  Release();
  if (count == 0) return;
  if (count > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
  const size_t needed = count * sizeof(double);
  Block block = TakeSpare();
  if (Fits(block.bytes, needed)) {
    // Its pages are in memory from its first allocation; what its last user wrote is cleared.
    std::memset(block.start, 0, std::min(needed, block.written));
    if (block.written <= needed) block.written = 0;
  } else {
    if (block.start != nullptr) KeepSpare(block);
    block = NewBlock(needed);
    if (block.start == nullptr) throw std::bad_alloc();
  }
  data_ = reinterpret_cast<double*>(block.start);
  size_ = count;
  bytes_ = block.bytes;
  written_ = (block.written + sizeof(double) - 1) / sizeof(double);
  reported_ = false;
}

size_t ZeroedPages::Capacity() const {
  return bytes_ / sizeof(double);
}

bool ZeroedPages::Serves(size_t count) const {
  return count <= SIZE_MAX / sizeof(double) && Fits(bytes_, count * sizeof(double));
}

void ZeroedPages::ServeAgain(size_t count) {
  if (Serves(count)) size_ = count;
}

void ZeroedPages::Clear(size_t from, size_t to) {
  to = std::min(to, written_);
  if (from < to) std::memset(data_ + from, 0, (to - from) * sizeof(double));
}

void ZeroedPages::ClearFrom(size_t from) {
  Clear(from, written_);
  written_ = std::min(written_, from);
}

void ZeroedPages::Release() {
  if (data_ == nullptr) return;
  const size_t written = reported_ ? std::min(written_ * sizeof(double), bytes_) : bytes_;
  KeepSpare(Block{reinterpret_cast<char*>(data_), bytes_, written});
  data_ = nullptr;
  size_ = bytes_ = written_ = 0;
  reported_ = false;
}
