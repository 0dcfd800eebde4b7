// The last D smoothed power spectra of one channel, for minimum tracking.
//
// Held as a ring of D rows of K bins, newest row at `newest_`: pushing a spectrum overwrites the
// oldest row, which is the same as shifting every bin's list by one place and storing the new
// value in front. Rows keep each frame's bins together, so every minimum below is a bin-wise
// minimum of whole rows, which vectorises.
//
// The minimum over the count newest spectra is exact but reads a few rows, whatever count is.
// Pushes are grouped into blocks of B consecutive spectra (B about the square root of D); the
// bin-wise minimum of every closed block is kept beside the ring, and that of the open block is
// kept up to date as it fills. The count newest rows are then the open block, a run of whole
// closed blocks and the newest rows of one more block, the last block. The minimum of the run and
// the minima of the last block's newest rows (one for each number of rows) are kept until a block
// closes or the run's length changes, which at a steady count happens at most twice while a
// block fills: a minimum then reads one row for each of the three parts. The rows before the
// first push are all 0, and so are the minima of the blocks that stand for them. The minimum of
// a set of values does not depend on the order in which they are folded (there is no -0 and no
// NaN among smoothed powers).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "dsp/bin_kernels.h"
#include "dsp/zeroed_pages.h"

class PsdHistory {
 public:
  // The doubles that a history of D rows of K bins stores (its rows and the minima kept beside
  // them). Throws std::bad_alloc for an absurd size: an absurd history (from an absurd sample
  // rate) fails like an allocation that cannot be had, rather than taking gigabytes from the
  // host; no sound setting comes near the limit (500 frames of 16385 bins are 66 MB).
  static size_t StorageSize(int depth, int bins) {
    const size_t limit = kMaxBytes / sizeof(double);
    if (depth < 1 || bins < 1 || static_cast<size_t>(depth) > limit / static_cast<size_t>(bins)) {
      throw std::bad_alloc();
    }
    const Layout layout(depth);
    return static_cast<size_t>(depth + layout.blocks + 2 + layout.block - 1) *
           static_cast<size_t>(bins);
  }

  // D rows of K bins, all 0, in storage of its own. May throw std::bad_alloc.
  void Allocate(int depth, int bins) {
    ZeroedPages own;
    own.Allocate(StorageSize(depth, bins));
    Allocate(depth, bins, own.Data());
    own_ = std::move(own);
  }
  // The same in `storage`: StorageSize(depth, bins) doubles, all 0, which the caller keeps until
  // Release. May throw std::bad_alloc.
  void Allocate(int depth, int bins, double* storage) {
    (void)StorageSize(depth, bins);  // throws for an absurd size
    own_.Release();
    const Layout layout(depth);
    const size_t K = static_cast<size_t>(bins);
    rows_ = storage;
    blockMinima_ = rows_ + static_cast<size_t>(depth) * K;
    openMinimum_ = blockMinima_ + static_cast<size_t>(layout.blocks) * K;
    runMinimum_ = openMinimum_ + K;
    lastMinima_ = runMinimum_ + K;
    closedBlocks_ = 0;
    runKey_ = lastKey_ = Key{-1, 0};
    lastRows_ = 1;
    depth_ = depth;
    bins_ = bins;
    newest_ = 0;
    blockLength_ = layout.block;
    blockCount_ = layout.blocks;
    newestBlock_ = 0;
    openCount_ = 0;
  }
  // Lets go of the storage (and frees it if it is the history's own).
  void Release() {
    own_.Release();
    rows_ = blockMinima_ = openMinimum_ = runMinimum_ = lastMinima_ = nullptr;
    depth_ = bins_ = newest_ = 0;
    blockLength_ = blockCount_ = newestBlock_ = openCount_ = 0;
  }
  bool Empty() const { return depth_ == 0; }
  int Depth() const { return depth_; }

  // Drops the oldest spectrum and stores p (K values) as the newest.
  void Push(const double* p) {
    newest_ = newest_ == 0 ? depth_ - 1 : newest_ - 1;
    // The row and the open block's minimum in one pass over p.
    double* row = Row(newest_);
    if (openCount_ == 0) {
      std::copy(p, p + bins_, row);
      std::copy(p, p + bins_, openMinimum_);
    } else {
      CopyAndMinimum(p, bins_, row, openMinimum_);
    }
    if (++openCount_ == blockLength_) {
      newestBlock_ = newestBlock_ == 0 ? blockCount_ - 1 : newestBlock_ - 1;
      std::copy(openMinimum_, openMinimum_ + bins_, BlockMinimum(newestBlock_));
      ++closedBlocks_;
      openCount_ = 0;
    }
  }

  // The value of bin k in the age-th newest spectrum (0 = newest).
  double At(int age, int k) const { return Row((newest_ + age) % depth_)[k]; }

  // minimum[k] = the smallest of the count newest values of bin k; count is taken within 1..D.
  void Minimum(int count, double* minimum) {
    count = std::clamp(count, 1, depth_);
    Folder folder(minimum, bins_);
    if (count <= openCount_) {
      AddRows(0, count, folder);
      folder.Finish();
      return;
    }
    // The open block, then the run of whole closed blocks from the newest, then the newest rows
    // of the block after them.
    int age = 0;
    if (openCount_ > 0) {
      folder.Add(openMinimum_);
      age = openCount_;
    }
    const int whole = (count - age) / blockLength_, rest = count - age - whole * blockLength_;
    if (whole > 0) folder.Add(RunMinimum(whole));
    if (rest > 0) folder.Add(LastMinimum(whole, age + whole * blockLength_, rest));
    folder.Finish();
  }

 private:
  static constexpr size_t kMaxBytes = size_t{1} << 29;

  double* Row(int index) { return rows_ + static_cast<size_t>(index) * bins_; }
  const double* Row(int index) const { return rows_ + static_cast<size_t>(index) * bins_; }
  double* BlockMinimum(int index) { return blockMinima_ + static_cast<size_t>(index) * bins_; }

  // The minimum of the whole closed blocks 0 .. blocks-1 from the newest.
  const double* RunMinimum(int blocks) {
    if (blocks == 1) return BlockMinimum(newestBlock_);
    const Key key{closedBlocks_, blocks};
    if (key.closed != runKey_.closed || key.blocks != runKey_.blocks) {
      Folder folder(runMinimum_, bins_);
      int block = newestBlock_;
      for (int b = 0; b < blocks; ++b) {
        folder.Add(BlockMinimum(block));
        block = block + 1 == blockCount_ ? 0 : block + 1;
      }
      folder.Finish();
      runKey_ = key;
    }
    return runMinimum_;
  }

  // The minimum of the count newest rows (1 .. B-1) of the closed block after `whole` whole ones,
  // whose newest row has the age `age`. Its minima for 2, 3, .. rows are kept as far as asked
  // (that of one row is the row itself); those not kept yet are added in one pass over the bins,
  // each the one before it folded with the next older row.
  const double* LastMinimum(int whole, int age, int count) {
    const Key key{closedBlocks_, whole};
    if (key.closed != lastKey_.closed || key.blocks != lastKey_.blocks) {
      lastKey_ = key;
      lastRows_ = 1;
    }
    const int first = (newest_ + age) % depth_;
    const double* rows[kGroup];
    double* minima[kGroup];
    while (lastRows_ < count) {
      const int n = std::min(count - lastRows_, kGroup);
      for (int i = 0; i < n; ++i) {
        rows[i] = Row((first + lastRows_ + i) % depth_);
        minima[i] = LastMinima(lastRows_ + i + 1);
      }
      FoldMinima(lastRows_ == 1 ? Row(first) : LastMinima(lastRows_), rows, n, bins_, minima);
      lastRows_ += n;
    }
    return count == 1 ? Row(first) : LastMinima(count);
  }
  double* LastMinima(int rows) { return lastMinima_ + static_cast<size_t>(rows - 2) * bins_; }

  // Rows folded in one pass over the bins, at most this many.
  static constexpr int kGroup = 16;

  // The bin-wise minimum of a list of rows, folded in list order: the first row, then each
  // further row against the minimum so far (m = std::min(m, v)). Rows are collected and folded a
  // group at a time in one pass over the bins (FoldMinima, with the running minimum in
  // registers), which makes the same comparisons as folding row after row but reads and writes
  // the minimum once per group instead of once per row.
  class Folder {
   public:
    Folder(double* minimum, int bins) : minimum_(minimum), bins_(bins) {}
    void Add(const double* row) {
      rows_[count_++] = row;
      if (count_ == kGroup) Flush();
    }
    void Finish() { Flush(); }

   private:
    void Flush() {
      if (count_ == 0) return;
      // The minimum so far is the first row of the first group.
      // Only the last row's minimum is stored. The entries are cleared as far as used: clearing
      // the whole array took a good part of a short fold.
      double* minima[kGroup];
      for (int r = 0; r < count_; ++r) minima[r] = nullptr;
      if (!first_) {
        minima[count_ - 1] = minimum_;
        FoldMinima(minimum_, rows_, count_, bins_, minima);
      } else if (count_ == 1) {
        std::copy(rows_[0], rows_[0] + bins_, minimum_);
      } else {
        minima[count_ - 2] = minimum_;
        FoldMinima(rows_[0], rows_ + 1, count_ - 1, bins_, minima);
      }
      first_ = false;
      count_ = 0;
    }

    double* minimum_;
    int bins_;
    const double* rows_[kGroup];
    int count_ = 0;
    bool first_ = true;
  };

  // Adds the rows of ages from .. to-1 to the folder.
  void AddRows(int from, int to, Folder& folder) const {
    int row = (newest_ + from) % depth_;
    for (int age = from; age < to; ++age) {
      folder.Add(Row(row));
      row = row + 1 == depth_ ? 0 : row + 1;
    }
  }

  // What a kept minimum describes: the blocks closed so far and a number of whole blocks.
  struct Key {
    int64_t closed;
    int blocks;
  };

  // The sizes that follow from D: the block length B, about the square root of D, and a ring of
  // closed-block minima long enough to cover D rows.
  struct Layout {
    explicit Layout(int depth)
        : block(std::max(static_cast<int>(std::sqrt(static_cast<double>(depth)) + 0.5), 1)),
          blocks((depth + block - 1) / block + 1) {}
    int block, blocks;
  };

  ZeroedPages own_;  // the storage where the history has its own, else empty
  // In the storage, one after the other:
  double* rows_ = nullptr;         // D rows, the ring
  double* blockMinima_ = nullptr;  // blockCount_ rows: minima of the closed blocks
  double* openMinimum_ = nullptr;  // minimum of the openCount_ newest rows
  double* runMinimum_ = nullptr;   // minimum of the run of whole blocks described by runKey_
  double* lastMinima_ = nullptr;   // B - 1 rows: minima of the 2 .. lastRows_ newest rows of the
                                   // last block after lastKey_.blocks whole ones
  int64_t closedBlocks_ = 0;       // blocks closed since the allocation
  Key runKey_{-1, 0}, lastKey_{-1, 0};
  int lastRows_ = 1;
  int depth_ = 0;
  int bins_ = 0;
  int newest_ = 0;
  int blockLength_ = 0;  // B
  int blockCount_ = 0;   // ring of closed-block minima, enough to cover D rows
  int newestBlock_ = 0;
  int openCount_ = 0;  // rows pushed since the last block closed, 0 .. B-1
};
