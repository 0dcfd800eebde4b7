/*
 * Fills the records that describe a control to the host, in storage the caller owns. Each builder
 * zeroes its record first, so reserved fields read as zero, then sets the fields that differ.
 * BuildControlRecord leaves info null, so an info record must be attached after that call, not
 * before.
 */
#include "host/control_records.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/int_conversion.h"

namespace {

// Copies text into a fixed text field, always leaving room for the terminating NUL.
template <size_t Size>
void CopyText(char (&field)[Size], const char* text) {
  // Pads a short text with NULs; a label of 280 or more characters is cut to its first 279.
  std::strncpy(field, text, Size - 1);
  field[Size - 1] = '\0';
}

}  // namespace

int32_t ValueSizeOf(int32_t valueType) {
  switch (valueType) {
    case VT_DOUBLE:
      return 8;
    case VT_TEXT:
      return kTextValueSize;
    case VT_DOUBLE3:
      return 24;
    // Any unlisted type also gets 4 bytes.
    default:  // VT_INT, VT_SWITCH
      return 4;
  }
}

void BuildControlRecord(ControlRecord& record, int32_t id, const char* label, int32_t valueType,
                        bool enabled) {
  std::memset(&record, 0, sizeof record);
  CopyText(record.label, label);
  record.enabled = enabled ? 1 : 0;
  record.valueType = valueType;
  record.valueSize = ValueSizeOf(valueType);
  record.controlId = id;
}

// The maximum comes first, as in the record; swapped arguments would still compile.
void BuildRangeInfo(RangeInfo& info, double maximum, double minimum) {
  std::memset(&info, 0, sizeof info);
  info.kind = INFO_RANGE;
  info.size = sizeof info;
  info.flag = 1;
  info.word = 0;
  info.maximum = maximum;
  info.minimum = minimum;
}

void BuildButtonInfo(ButtonInfo& info, const char* caption) {
  std::memset(&info, 0, sizeof info);
  info.kind = INFO_BUTTON;
  info.size = sizeof info;
  CopyText(info.caption, caption);
  info.word = 80;
}

void BuildToggleInfo(ToggleInfo& info, const char* onText, const char* offText) {
  std::memset(&info, 0, sizeof info);
  info.kind = INFO_TOGGLE;
  info.size = sizeof info;
  CopyText(info.onText, onText);
  CopyText(info.offText, offText);
}

void BuildTripleInfo(TripleInfo& info) {
  std::memset(&info, 0, sizeof info);
  info.kind = INFO_TRIPLE;
  info.size = sizeof info;
  info.byte = 2;
  info.lastWord = 50;
}

void BuildListInfo(ListInfo& info, ListEntry* entries, int count, const char* const* texts,
                   const int32_t* values) {
  // The entries are zero-filled too, although the host reads only text and value: no stale
  // bytes of earlier controls reach it.
  std::memset(entries, 0, sizeof(ListEntry) * count);
  for (int i = 0; i < count; ++i) {
    CopyText(entries[i].text, texts[i]);
    // Points into the caller's array, so values must stay in place for as long as the entries are
    // read.
    entries[i].value = &values[i];
  }
  std::memset(&info, 0, sizeof info);
  info.kind = INFO_LIST;
  // Covers the header alone, not the entries: 16 bytes on 32-bit builds, 24 with 8-byte pointers.
  info.size = sizeof info;
  info.count = count;
  info.entries = entries;
}
