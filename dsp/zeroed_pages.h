// Zeroed storage of doubles whose every page is in memory from the moment it is allocated, so
// that the audio thread never takes a page fault for a first write into it.
//
// On Linux an anonymous mapping: a block of at least half a huge page (1 MB) is rounded up to
// whole huge pages (2 MB) and asks for transparent huge pages, which the kernel then faults in
// with one zeroed 2 MB page instead of 512 small ones (about a quarter of the time for the
// noise histories at 48 kHz); a smaller block, or a system without them, gets small pages, each
// faulted in by a first write. Elsewhere (the Windows DLL) zeroed storage from the free store,
// which the zeroing faults in.
//
// A released block is kept as the process's one spare (up to 16 MB; the one kept before goes
// back to the system), and the next allocation that it fits takes it, cleared, instead of new
// pages: an effect made again soon after another was released takes no page faults.
#pragma once

#include <cstddef>

class ZeroedPages {
 public:
  ZeroedPages() = default;
  ~ZeroedPages() { Release(); }
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;
  ZeroedPages(ZeroedPages&& other) noexcept;
  ZeroedPages& operator=(ZeroedPages&& other) noexcept;

  // count doubles, all 0, in place of what was held (0 holds nothing). Throws std::bad_alloc,
  // holding nothing, if the storage cannot be had.
  void Allocate(size_t count);
  // Frees the storage; releasing twice is harmless.
  void Release();
  bool Empty() const { return data_ == nullptr; }
  double* Data() const { return data_; }
  size_t Size() const { return size_; }
  // The doubles that the storage held can take, all in memory (Size() rounded up to whole pages).
  size_t Capacity() const;
  // Whether the storage held can serve again for count doubles (once the caller has set them to
  // what it needs): it holds them and at most twice as many, or one huge page more, so that a
  // block much larger than needed is given back.
  bool Serves(size_t count) const;
  // Takes the storage held for count doubles, where Serves(count): Size() becomes count, and the
  // doubles keep what they hold.
  void ServeAgain(size_t count);

  // For a user that reports its writes: how far the storage may hold anything but 0, the
  // doubles from the start that were written (beyond them everything is 0). A user that calls
  // MarkWritten gives the furthest extent of every write it made, by the time it clears or
  // releases; Clear then skips what is still 0, and the released block passes on how far it
  // was written, so that its next user clears no more. A block whose user never reports counts
  // as written throughout once released.
  size_t Written() const { return written_; }
  void MarkWritten(size_t count) {
    reported_ = true;
    if (count > written_) written_ = count;
  }
  // Sets the doubles [from, to) to 0 where they may not be (below Written()).
  void Clear(size_t from, size_t to);
  // Sets every double from `from` on to 0 where it may not be: Written() is then at most from.
  void ClearFrom(size_t from);

 private:
  double* data_ = nullptr;
  size_t size_ = 0;        // doubles
  size_t bytes_ = 0;       // the length of the block (on Linux, of the mapping)
  size_t written_ = 0;     // doubles from the start that may not be 0
  bool reported_ = false;  // the user reports its writes (MarkWritten)
};
