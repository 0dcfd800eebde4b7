#include "fuzz/fuzz_host.h"

#include <cstring>

#include "fuzz/allocation_failures.h"

FuzzHost* gFuzzHost = nullptr;

namespace {

// The largest block or record the effect has any reason to exchange.
constexpr int32_t kMaxBlock = 1 << 16;

// Copies n bytes from p: AddressSanitizer reports any of them that is not readable.
std::vector<uint8_t> Read(intptr_t p, size_t n) {
  if (p == 0) __builtin_trap();
  std::vector<uint8_t> copy(n);
  if (n > 0) std::memcpy(copy.data(), reinterpret_cast<const void*>(p), n);
  return copy;
}

// Reads and rewrites n bytes at p, unchanged: reports any of them that is not writable.
void CheckWritable(intptr_t p, size_t n) {
  std::vector<uint8_t> copy = Read(p, n);
  if (n > 0) std::memcpy(reinterpret_cast<void*>(p), copy.data(), n);
}

// A label the host shows must end within its field.
void CheckText(const char* text, size_t size) {
  if (std::memchr(text, 0, size) == nullptr) __builtin_trap();
}

// The info record of HOST_ADD_CONTROL, with the list entries and the values they point at.
void CheckInfo(const void* info) {
  if (info == nullptr) return;
  InfoHeader header;
  std::memcpy(&header, Read(reinterpret_cast<intptr_t>(info), sizeof header).data(), sizeof header);
  size_t expected = 0;
  switch (header.kind) {
    case INFO_RANGE:
      expected = sizeof(RangeInfo);
      break;
    case INFO_LIST:
      expected = sizeof(ListInfo);
      break;
    case INFO_BUTTON:
      expected = sizeof(ButtonInfo);
      break;
    case INFO_TOGGLE:
      expected = sizeof(ToggleInfo);
      break;
    case INFO_TRIPLE:
      expected = sizeof(TripleInfo);
      break;
    default:
      __builtin_trap();
  }
  if (static_cast<size_t>(header.size) != expected) __builtin_trap();
  Read(reinterpret_cast<intptr_t>(info), expected);
  if (header.kind != INFO_LIST) return;
  ListInfo list;
  std::memcpy(&list, info, sizeof list);
  if (list.count < 1 || list.count > 64 || list.entries == nullptr) __builtin_trap();
  for (int i = 0; i < list.count; ++i) {
    ListEntry entry;
    std::memcpy(&entry, Read(reinterpret_cast<intptr_t>(&list.entries[i]), sizeof entry).data(),
                sizeof entry);
    CheckText(entry.text, sizeof entry.text);
    if (entry.value == nullptr) __builtin_trap();
    Read(reinterpret_cast<intptr_t>(entry.value), sizeof(int32_t));
  }
}

ControlRecord ReadRecord(intptr_t b) {
  ControlRecord record;
  std::memcpy(&record, Read(b, sizeof record).data(), sizeof record);
  CheckText(record.label, sizeof record.label);
  return record;
}

// One HOST_LOAD_BLOCK: writes at most size bytes to the destination.
void AnswerLoad(FuzzHost& host, int32_t size, intptr_t b) {
  uint8_t* destination = reinterpret_cast<uint8_t*>(b);
  switch (host.loadSource) {
    case LoadSource::kSaved: {
      if (host.loadIndex >= host.lastSave.size()) return;
      std::vector<uint8_t> block = host.lastSave[host.loadIndex];
      if (static_cast<int>(host.loadIndex) == host.mutateBlock && !block.empty()) {
        const size_t offset = host.mutateOffset % block.size();
        const size_t n = std::min(host.mutateLength, block.size() - offset);
        std::memcpy(block.data() + offset, host.mutateBytes, n);
      }
      ++host.loadIndex;
      std::memcpy(destination, block.data(), std::min(block.size(), static_cast<size_t>(size)));
      return;
    }
    case LoadSource::kFuzzBytes: {
      const size_t n = host.data->ConsumeIntegralInRange<size_t>(0, static_cast<size_t>(size));
      const std::vector<uint8_t> bytes = host.data->ConsumeBytes(n);
      if (!bytes.empty()) std::memcpy(destination, bytes.data(), bytes.size());
      return;
    }
    case LoadSource::kNothing:
      return;
  }
}

}  // namespace

int32_t XARP_STDCALL FuzzHostCallback(KREffect*, int32_t code, int32_t a, intptr_t b) {
  // The host's own allocations never fail: they are not the effect's.
  PausedAllocationFailures paused;
  FuzzHost& host = *gFuzzHost;
  // The effect calls the host only from the operations that may do so.
  if (host.inRealTimeCall) __builtin_trap();
  switch (code) {
    case HOST_GET_VALUE:
      if (a == HOST_VALUE_FRAME_SIZE) return host.frameSize;
      if (a == HOST_VALUE_SAMPLE_RATE) return host.sampleRate;
      return 0;
    case HOST_GET_SAMPLE_TYPE:
      return host.sampleType;
    case HOST_SAVE_BLOCK:
      if (a < 0 || a > kMaxBlock) __builtin_trap();
      host.saving.push_back(Read(b, static_cast<size_t>(a)));
      return 0;
    case HOST_LOAD_BLOCK:
      if (a < 0 || a > kMaxBlock) __builtin_trap();
      CheckWritable(b, static_cast<size_t>(a));
      AnswerLoad(host, a, b);
      return 0;
    case HOST_ADD_CONTROL: {
      const ControlRecord record = ReadRecord(b);
      CheckInfo(record.info);
      return 0;
    }
    case HOST_UPDATE_CONTROL: {
      const ControlRecord record = ReadRecord(b);
      if (a == UPDATE_TYPE && record.controlId == 0) host.control0ValueSize = record.valueSize;
      return 0;
    }
    case HOST_GET_IO_INFO:
      Read(b, kIoInfoSize);
      return 0;
    case HOST_SET_INPUTS:
    case HOST_SET_OUTPUTS:
      Read(b, kIoInfoSize);
      // The host builds its pin arrays for this count.
      if (a < 2 || a > 64) __builtin_trap();
      if (code == HOST_SET_INPUTS) host.channelCount = a;
      return 0;
    default:
      return 0;
  }
}
