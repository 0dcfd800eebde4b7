/*
 * Opens a library with the platform's loader and resolves its exports into the public function
 * pointers, which stay callable only while the object lives, as the destructor unloads the
 * library. An object built from ready functions has a null handle_ and unloads nothing. Load
 * failures surface as exceptions from the constructor.
 */
#include "xarphost/hosting/plugin_library.h"

#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
// Lean: the full header brings the OLE variant codes, whose names clash with our value types.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
std::string LastErrorText() {
  // Read first, before another system call can replace the code.
  const DWORD code = GetLastError();
  char buffer[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}
#endif

void* OpenLibrary(const std::string& path) {
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr)
    throw std::runtime_error("cannot load effect library '" + path + "': " + LastErrorText());
  return reinterpret_cast<void*>(module);
#else
  // RTLD_NOW reports missing symbols here instead of at a later call, and RTLD_LOCAL keeps the
  // library's symbols out of the lookups of libraries loaded afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char* error = dlerror();
    throw std::runtime_error("cannot load effect library '" + path +
                             "': " + (error != nullptr ? error : "unknown error"));
  }
  return handle;
#endif
}

void CloseLibrary(void* handle) {
#if defined(_WIN32)
  FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

// Resolves one export into a function pointer of the caller's type. The address is copied
// rather than cast, as object and function pointers do not convert into each other in C++.
template <typename Function>
void Resolve(void* handle, const std::string& path, const char* name, Function* target) {
#if defined(_WIN32)
  FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(handle), name);
#else
  void* address = dlsym(handle, name);
#endif
  if (address == nullptr) {
    // The destructor does not run when a constructor throws, so the handle must be closed here or
    // it would leak.
    CloseLibrary(handle);
    throw std::runtime_error("'" + path + "' is not a VoxClean effect library: it has no export " +
                             name);
  }
  static_assert(sizeof address == sizeof *target);
  std::memcpy(target, &address, sizeof *target);
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
  handle_ = OpenLibrary(path);
  Resolve(handle_, path, "KRXARPDefProps", &defProps);
  Resolve(handle_, path, "LoadEffect", &loadEffect);
  Resolve(handle_, path, "UnLoadEffect", &unloadEffect);
}

PluginLibrary::PluginLibrary(const std::string& name, KRXARPDefPropsFn defPropsFn,
                             LoadEffectFn loadEffectFn, UnLoadEffectFn unloadEffectFn)
    : defProps(defPropsFn), loadEffect(loadEffectFn), unloadEffect(unloadEffectFn), path_(name) {}

// Effects from this library must be unloaded first: their code and the exports are gone once it
// closes.
PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) CloseLibrary(handle_);
}

std::string DefaultPluginPath() {
#if defined(_WIN32)
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  std::string executable(buffer, length);
  const std::string::size_type slash = executable.find_last_of("\\/");
  const std::string directory =
      slash == std::string::npos ? std::string(".") : executable.substr(0, slash);
  return directory + "\\VoxClean.dll";
#else
  char buffer[4096];
  // readlink adds no terminator, so the returned length bounds the text. On failure the path is
  // empty and the directory becomes "."; otherwise /opt/app/host gives /opt/app/libVoxClean.so.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string executable = length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "";
  const std::string::size_type slash = executable.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : executable.substr(0, slash);
  return directory + "/libVoxClean.so";
#endif
}
