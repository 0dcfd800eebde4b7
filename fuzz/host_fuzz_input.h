// The fuzz input as a file that xarphost's readers open by path, without touching the disk: a
// memory file (memfd) named /proc/self/fd/N, or a pipe holding the bytes (a stream, as standard
// input or a FIFO would be; inputs of up to 64 KiB fit in the pipe's buffer).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

class InputFile {
 public:
  enum Kind { kFile, kStream };

  InputFile(const uint8_t* data, size_t size, Kind kind) {
    if (kind == kFile) {
      fd_ = memfd_create("fuzz-input", 0);
      if (fd_ < 0 || !WriteAll(fd_, data, size)) std::abort();
    } else {
      int ends[2];
      if (size > 65536 || pipe(ends) != 0) std::abort();
      if (!WriteAll(ends[1], data, size)) std::abort();
      close(ends[1]);
      fd_ = ends[0];
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~InputFile() { close(fd_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  static bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = write(fd, data, size);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  std::string path_;
};
