// One of the engine's buffers: a run of doubles in the block that holds them all (Engine::storage),
// with the reading and writing interface of the std::vector it stands for but no storage of its
// own. The engine lays the buffers out anew whenever a size changes (Engine::BuildStorage).
#pragma once

#include <cstddef>

class BufferView {
 public:
  BufferView() = default;
  BufferView(double* data, size_t size) : data_(data), size_(size) {}

  double* data() { return data_; }
  const double* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  double* begin() { return data_; }
  double* end() { return data_ + size_; }
  const double* begin() const { return data_; }
  const double* end() const { return data_ + size_; }
  double& operator[](size_t i) { return data_[i]; }
  const double& operator[](size_t i) const { return data_[i]; }

 private:
  double* data_ = nullptr;
  size_t size_ = 0;
};
