// A file written under a temporary name beside its target and renamed over the target only when
// complete, so that a failure at any point leaves the target as it was and no partial file. A
// target that is a symbolic link is the file at the end of its links (ResolveOutputTarget): the
// temporary goes beside that file and replaces it, and the link stays. A file replaced keeps its
// permissions.
//
// The temporary is named .NAME.partial-HOST-PID-N (the target's name, cut to its first 64 bytes,
// the machine, the process, a counter), so that every name the file system takes for the target
// leaves room for it. Every temporary not yet renamed is on a list that an interruption empties
// (RemoveTemporariesForExit), and a later run on the same machine removes those that a process
// which no longer runs left behind (RemoveStaleTemporaries).
#pragma once

#include <cstddef>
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
  // For a target that is no stream (ResolveOutputTarget). Throws std::runtime_error naming the
  // target when its name is longer than its folder's file system takes.
  explicit TemporaryOutput(const std::string& target,
                           ExistingTarget existing = ExistingTarget::Replace);
  ~TemporaryOutput();  // removes the temporary file unless committed
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::string& path() const { return temporary_; }
  const std::string& target() const { return target_; }
  // Gives the temporary file the permissions of the file it replaces, if any, and renames it
  // over that file (or, to keep an existing target, into its place only if nothing is there, in
  // one step). Throws std::runtime_error naming the target, and TargetExists when a kept target
  // exists.
  void Commit();

 private:
  std::string target_;  // as given, for messages
  std::string file_;    // the file replaced: the target, or the end of its links
  std::string temporary_;
  ExistingTarget existing_;
  bool committed_ = false;
};

// Writes size bytes as the whole of the output name: under a temporary name beside it, flushed
// to the disk, then renamed over it, so that it is left as it was or replaced whole; into a
// FIFO or a device directly (ResolveOutputTarget). Throws std::runtime_error "cannot write
// " + what + ": " and the reason.
void WriteWholeOutput(const std::string& name, const void* data, size_t size,
                      const std::string& what);

// Removes every temporary file not yet renamed over its target, and lets no other be created or
// renamed from then on: the program is about to end. On POSIX systems it is made for a signal
// handler: it allocates nothing, and the list it locks is only ever held with the interrupting
// signals held back, so the handler never waits on the thread it interrupted.
void RemoveTemporariesForExit();

// Removes the temporaries in directory that this machine's processes left which no longer run
// (on POSIX systems; elsewhere nothing). Returns how many it removed.
int RemoveStaleTemporaries(const std::string& directory);
