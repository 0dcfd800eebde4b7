// File names as UTF-8 text on every system. Windows takes names beyond its narrow code page only
// through its wide-character functions, so there each name is converted where it is used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The path that the UTF-8 name stands for, and back.
std::filesystem::path FilePath(const std::string& name);
std::string FileName(const std::filesystem::path& path);

// std::fopen by UTF-8 name.
std::FILE* OpenFile(const std::string& name, const char* mode);

// The position in an open file, 64 bits wide on every build (ftell's long is 32 bits on 32-bit
// builds); -1 where the file has none (a pipe). FileSeek returns whether it moved there.
int64_t FileTell(std::FILE* file);
bool FileSeek(std::FILE* file, int64_t offset, int origin);

// Whether bytes already written to file can be written over: a regular file on a disk, not
// opened for appending (where every write goes to the end, whatever the position).
bool CanRewrite(std::FILE* file);

// The program's arguments as UTF-8 text: argv itself on POSIX systems; on Windows the wide
// command line, converted, since argv there holds the narrow code page's approximation.
std::vector<std::string> ProgramArguments(int argc, char** argv);
