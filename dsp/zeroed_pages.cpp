#include "dsp/zeroed_pages.h"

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
// zeroed doubles from the free store. Null where it cannot be had.
struct Block {
  char* start = nullptr;
  size_t bytes = 0;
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
// system would have to fault in and zero. Its first bytes hold its length. An atomic exchange
// hands it over, so that engines on several threads may allocate at once.
constexpr size_t kSpareLimit = size_t{16} << 20;
std::atomic<char*> spareBlock{nullptr};

Block TakeSpare() {
  Block block;
  block.start = spareBlock.exchange(nullptr, std::memory_order_acq_rel);
  if (block.start != nullptr) std::memcpy(&block.bytes, block.start, sizeof block.bytes);
  return block;
}

// Keeps the block as the spare (the one kept before is freed), or frees it if it is too large.
void KeepSpare(Block block) {
  if (block.bytes > kSpareLimit || block.bytes < sizeof block.bytes) {
    FreeBlock(block);
    return;
  }
  std::memcpy(block.start, &block.bytes, sizeof block.bytes);
  char* const previous = spareBlock.exchange(block.start, std::memory_order_acq_rel);
  if (previous != nullptr) {
    Block other{previous, 0};
    std::memcpy(&other.bytes, previous, sizeof other.bytes);
    FreeBlock(other);
  }
}

// The spare goes back to the system when the library is unloaded.
struct SpareRelease {
  ~SpareRelease() { FreeBlock(TakeSpare()); }
} spareRelease;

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
  const size_t needed = count * sizeof(double);
  Block block = TakeSpare();
  if (Fits(block.bytes, needed)) {
    // Its pages are in memory from its first allocation; what it held is cleared.
    std::memset(block.start, 0, needed);
  } else {
    if (block.start != nullptr) KeepSpare(block);
    block = NewBlock(needed);
    if (block.start == nullptr) throw std::bad_alloc();
  }
  data_ = reinterpret_cast<double*>(block.start);
  size_ = count;
  bytes_ = block.bytes;
}

size_t ZeroedPages::Capacity() const {
  return bytes_ / sizeof(double);
}

bool ZeroedPages::Serves(size_t count) const {
  return count <= SIZE_MAX / sizeof(double) && Fits(bytes_, count * sizeof(double));
}

void ZeroedPages::Release() {
  if (data_ == nullptr) return;
  KeepSpare(Block{reinterpret_cast<char*>(data_), bytes_});
  data_ = nullptr;
  size_ = bytes_ = 0;
}
