// Loads an effect library by path (dlopen, or LoadLibrary on Windows) and resolves its three
// exports. Thread safe after construction: the exports may be called from several threads.
#pragma once

#include <string>

#include "host/kr_effect.h"

class PluginLibrary {
 public:
  // Loads path. Throws std::runtime_error with a message naming the file and what is missing
  // (the file itself, or which export) when it is not a usable effect library.
  explicit PluginLibrary(const std::string& path);
  // An effect linked into the program itself (for the fuzzers), under a name for messages.
  PluginLibrary(const std::string& name, KRXARPDefPropsFn defProps, LoadEffectFn loadEffect,
                UnLoadEffectFn unloadEffect);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& path() const { return path_; }
  KRXARPDefPropsFn defProps = nullptr;
  LoadEffectFn loadEffect = nullptr;
  UnLoadEffectFn unloadEffect = nullptr;

 private:
  std::string path_;
  void* handle_ = nullptr;
};

// The effect library beside the running executable (libVoxClean.so, or VoxClean.dll).
std::string DefaultPluginPath();
