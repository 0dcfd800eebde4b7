// The last D smoothed power spectra of one channel, for minimum tracking.
//
// Held as a ring of D rows of K bins, newest row at `newest_`: pushing a spectrum overwrites the
// oldest row, which is the same as shifting every bin's list by one place and storing the new
// value in front. Rows keep each frame's bins together, so the minimum over the newest rows is a
// bin-wise minimum of whole rows, which vectorises.
#pragma once

#include <algorithm>
#include <new>
#include <vector>

class PsdHistory {
 public:
  // D rows of K bins, all 0. May throw std::bad_alloc.
  void Allocate(int depth, int bins) {
    // An absurd history (from an absurd sample rate) fails like an allocation that cannot be
    // had, rather than taking gigabytes from the host: no sound setting comes near the limit
    // (500 frames of 16385 bins are 66 MB).
    const size_t limit = kMaxBytes / sizeof(double);
    if (depth < 1 || bins < 1 || static_cast<size_t>(depth) > limit / static_cast<size_t>(bins)) {
      throw std::bad_alloc();
    }
    rows_.assign(static_cast<size_t>(depth) * static_cast<size_t>(bins), 0.0);
    depth_ = depth;
    bins_ = bins;
    newest_ = 0;
  }
  void Release() {
    rows_ = {};
    depth_ = bins_ = newest_ = 0;
  }
  bool Empty() const { return depth_ == 0; }
  int Depth() const { return depth_; }

  // Drops the oldest spectrum and stores p (K values) as the newest.
  void Push(const double* p) {
    newest_ = newest_ == 0 ? depth_ - 1 : newest_ - 1;
    std::copy(p, p + bins_, Row(newest_));
  }

  // The value of bin k in the age-th newest spectrum (0 = newest).
  double At(int age, int k) const { return Row((newest_ + age) % depth_)[k]; }

  // minimum[k] = the smallest of the count newest values of bin k, 1 <= count <= D.
  void Minimum(int count, double* minimum) const {
    const double* first = Row(newest_);
    std::copy(first, first + bins_, minimum);
    int row = newest_;
    for (int age = 1; age < count; ++age) {
      row = row + 1 == depth_ ? 0 : row + 1;
      const double* values = Row(row);
      for (int k = 0; k < bins_; ++k) minimum[k] = values[k] < minimum[k] ? values[k] : minimum[k];
    }
  }

 private:
  static constexpr size_t kMaxBytes = size_t{1} << 29;

  double* Row(int index) { return rows_.data() + static_cast<size_t>(index) * bins_; }
  const double* Row(int index) const { return rows_.data() + static_cast<size_t>(index) * bins_; }

  std::vector<double> rows_;
  int depth_ = 0;
  int bins_ = 0;
  int newest_ = 0;
};
