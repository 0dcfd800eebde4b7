// A file written under a temporary name beside its target and renamed over the target only when
// complete, so that a failure at any point leaves the target as it was and no partial file.
//
// The temporary is named .NAME.partial-HOST-PID-N (the target's name, the machine, the process,
// a counter). Every temporary not yet renamed is on a list that an interruption empties
// (RemoveTemporariesForExit), and a later run on the same machine removes those that a process
// which no longer runs left behind (RemoveStaleTemporaries).
#pragma once

#include <stdexcept>
#include <string>

// How Commit treats a target that exists: replaces it, or (for --no-clobber) keeps it.
enum class ExistingTarget { Replace, Keep };

// The target of a Commit with ExistingTarget::Keep existed: it is kept, the temporary removed.
class TargetExists : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::string& target,
                           ExistingTarget existing = ExistingTarget::Replace);
  ~TemporaryOutput();  // removes the temporary file unless committed
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::string& path() const { return temporary_; }
  const std::string& target() const { return target_; }
  // Renames the temporary file over the target (or, to keep an existing target, into its place
  // only if nothing is there, in one step). Throws std::runtime_error naming the target, and
  // TargetExists when a kept target exists.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  ExistingTarget existing_;
  bool committed_ = false;
};

// Removes every temporary file not yet renamed over its target, and lets no other be created or
// renamed from then on: the program is about to end. On POSIX systems it is made for a signal
// handler: it allocates nothing, and the list it locks is only ever held with the interrupting
// signals held back, so the handler never waits on the thread it interrupted.
void RemoveTemporariesForExit();

// Removes the temporaries in directory that this machine's processes left which no longer run
// (on POSIX systems; elsewhere nothing). Returns how many it removed.
int RemoveStaleTemporaries(const std::string& directory);
