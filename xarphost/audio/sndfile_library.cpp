#include "xarphost/audio/sndfile_library.h"

#if VOXCLEAN_HAVE_SNDFILE

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// The name under which the library's current interface is installed.
constexpr const char* kLibraryName = "libsndfile.so.1";

template <typename Function>
void Bind(void* handle, const char* name, Function& target) {
  void* address = dlsym(handle, name);
  if (address == nullptr)
    throw std::runtime_error(std::string(kLibraryName) + " has no function " + name);
  // Object and function pointers do not convert into each other in C++: the address is copied.
  static_assert(sizeof address == sizeof target);
  std::memcpy(&target, &address, sizeof target);
}

SndfileLibrary Load() {
  // Kept loaded for the rest of the process, like a library linked at start.
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = dlerror();
    throw std::runtime_error(std::string("libsndfile cannot be loaded (") +
                             (error != nullptr ? error : kLibraryName) +
                             "); the package libsndfile1 provides it");
  }
  SndfileLibrary library;
  Bind(handle, "sf_open", library.open);
  Bind(handle, "sf_close", library.close);
  Bind(handle, "sf_readf_double", library.readfDouble);
  Bind(handle, "sf_writef_double", library.writefDouble);
  Bind(handle, "sf_command", library.command);
  Bind(handle, "sf_format_check", library.formatCheck);
  Bind(handle, "sf_error", library.error);
  Bind(handle, "sf_strerror", library.strerror);
  Bind(handle, "sf_error_number", library.errorNumber);
  return library;
}

}  // namespace

const SndfileLibrary& Sndfile() {
  // Initialised once, by the first caller; an exception leaves it for the next call to try.
  static const SndfileLibrary library = Load();
  return library;
}

#endif
