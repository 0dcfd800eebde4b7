// Project files of the stand-in host: the blocks an effect hands over in SaveState, kept in a
// small file of xarphost's own, so that LoadState can be given them again later.
//
// File layout, every integer an unsigned 32-bit little-endian word:
//   8 bytes   "XARPSTAT", the name of the format
//   word      format version, 1
//   word      block count n
//   n words   the size of each block in bytes
//   the n blocks, back to back
//   word      CRC-32 (the zlib polynomial) of every byte before it
//
// The functions keep no state and may be called from several threads at once (on different
// target files when writing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The checksum of the format: CRC-32 with the zlib polynomial.
uint32_t StateFileChecksum(const uint8_t* data, size_t size);

// Reads the blocks of a state file. Throws std::runtime_error, with a message naming the file,
// when it is missing or unreadable, not a state file (another format or a later version),
// truncated, or corrupt (checksum, trailing bytes).
std::vector<std::vector<uint8_t>> ReadStateFile(const std::string& path);

// Reads the blocks of a state file that must hold a VoxClean state (IsVoxCleanState), for
// xarphost state and --load-state alike. Throws std::runtime_error naming the file as
// ReadStateFile does, and when its blocks are others (saying which).
std::vector<std::vector<uint8_t>> ReadVoxCleanStateFile(const std::string& path);

// Writes the blocks as a state file. The file is written beside the target under a temporary
// name and then renamed over it, so the target is either left as it was or replaced whole
// (TemporaryOutput: through links, keeping its permissions); a FIFO or a device is written into.
// Throws std::runtime_error naming the file on failure; the temporary file is removed then.
void WriteStateFile(const std::string& path, const std::vector<std::vector<uint8_t>>& blocks);

// Whether blocks are the five blocks of 4, 160, 160, 160 and 4 bytes that VoxClean saves: the
// history length, presets A, B and C, and the active preset index.
bool IsVoxCleanState(const std::vector<std::vector<uint8_t>>& blocks);

// The VoxClean state (history length, presets A, B and C, active index) as readable text: one
// line per setting, with the control's label and its value. Throws std::runtime_error when the
// blocks are not the five blocks of 4, 160, 160, 160 and 4 bytes that VoxClean saves.
std::string DescribeState(const std::vector<std::vector<uint8_t>>& blocks);
