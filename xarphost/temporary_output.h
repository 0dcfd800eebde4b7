// A file written under a temporary name beside its target and renamed over the target only when
// complete, so that a failure at any point leaves the target as it was and no partial file.
#pragma once

#include <string>

class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::string& target);
  ~TemporaryOutput();  // removes the temporary file unless committed
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::string& path() const { return temporary_; }
  const std::string& target() const { return target_; }
  // Renames the temporary file over the target. Throws std::runtime_error naming the target.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};
