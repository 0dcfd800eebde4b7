// The binary interface between the Korvan host and the effect: the records they exchange, the
// host callback and its codes. The stand-in host includes this same header.
//
// On 32-bit builds every offset and size is the one the host expects (checked below). On 64-bit
// builds, our own extension, fields that hold an address are pointer-sized and naturally aligned,
// `size` fields carry the true sizeof, and the callback's argument b is pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/calling_convention.h"

struct KREffect;

// The only way the effect calls the host: a 32-bit result from (effect, code, a, b), where b
// carries an address when a record passes. Called synchronously from inside the operation that
// the host called, never from Process or ResetState.
typedef int32_t(XARP_STDCALL* HostCallback)(KREffect* effect, int32_t code, int32_t a, intptr_t b);

// Host callback codes.
enum : int32_t {
  HOST_SET_INPUTS = 2,        // a: new channel count, b: the 60-byte buffer of code 8
  HOST_SET_OUTPUTS = 3,       // a: new channel count, b: the 60-byte buffer of code 8
  HOST_GET_IO_INFO = 8,       // a: 0, b: zeroed 60-byte buffer; nothing is read back
  HOST_GET_VALUE = 11,        // a: 0 frame size, 1 sample rate; b: 1; result: the value
  HOST_SAVE_BLOCK = 13,       // a: byte count, b: source
  HOST_LOAD_BLOCK = 14,       // a: byte count, b: destination (next stored bytes, or untouched)
  HOST_GET_SAMPLE_TYPE = 17,  // a: 1, b: 0; result 2 means 32-bit samples
  HOST_ADD_CONTROL = 27,      // a: 0 push button, 1 other; b: ControlRecord
  HOST_CONTROL_CHANGED = 29,  // a: control id, b: 0
  HOST_UPDATE_CONTROL = 30,   // a: UPDATE_ code, b: ControlRecord with the id
  HOST_SIGNAL_129 = 129,      // a: 0, b: 0; result handed on
  HOST_SIGNAL_130 = 130,      // a: 0, b: 0; result handed on
};

// HOST_GET_VALUE selectors.
enum : int32_t { HOST_VALUE_FRAME_SIZE = 0, HOST_VALUE_SAMPLE_RATE = 1 };

// HOST_GET_SAMPLE_TYPE answer meaning 32-bit integer-scaled samples.
constexpr int32_t kSampleType32Bit = 2;

// Size of the buffer passed with HOST_GET_IO_INFO, HOST_SET_INPUTS and HOST_SET_OUTPUTS.
constexpr int kIoInfoSize = 60;

// HOST_UPDATE_CONTROL codes: which fields of the record carry the change.
enum : int32_t { UPDATE_LABEL = 1, UPDATE_ENABLED = 2, UPDATE_TYPE = 8 };

// Value types of a control.
enum : int32_t {
  VT_INT = 4,      // 32-bit signed integer; for a list control the value of the chosen entry
  VT_DOUBLE = 7,   // 64-bit IEEE double
  VT_TEXT = 8,     // NUL-terminated text in a 512-byte buffer
  VT_SWITCH = 9,   // 32-bit integer of a push button or an on/off switch
  VT_DOUBLE3 = 14  // three 64-bit doubles in a row
};

// Info record kinds.
enum : int32_t { INFO_RANGE = 1, INFO_LIST = 2, INFO_BUTTON = 3, INFO_TOGGLE = 4, INFO_TRIPLE = 6 };

constexpr int kLabelSize = 280;
constexpr int kTextValueSize = 512;

// Written by KRXARPDefProps.
struct DefaultProps {
  int32_t words[5];
};

// Pin format codes.
enum : int32_t { PIN_FORMAT_AUDIO = 2, PIN_FORMAT_DIAGNOSTIC = 65 };

struct PinFormat {
  int32_t reserved0;   // not written by the effect
  int32_t formatCode;  // PIN_FORMAT_AUDIO or PIN_FORMAT_DIAGNOSTIC
  uint8_t flag;        // 0
  uint8_t reserved9[3];
  int32_t length;
  int32_t lengthAgain;  // the same value as length
};

// One pin of Process: the host passes an array of references to these records, one per pin.
// Only the first field is read; a null sample address means the pin carries no signal.
struct PinBuffer {
  double* samples;
};

struct ControlRecord {
  char label[kLabelSize];
  uint8_t enabled;
  uint8_t reserved281[3];
  int32_t valueType;
  int32_t valueSize;
  int32_t controlId;
  const void* info;  // the info record, or null
};

struct InfoHeader {
  int32_t kind;
  int32_t size;
};

struct RangeInfo {
  int32_t kind;  // INFO_RANGE
  int32_t size;
  uint8_t flag;  // 1
  uint8_t reserved9[3];
  int32_t word;  // 0
  double maximum;
  double minimum;
};

struct ListEntry {
  char text[kLabelSize];
  const int32_t* value;  // the value this entry stands for, held by the effect object
  int32_t reserved;      // left unset
};

struct ListInfo {
  int32_t kind;  // INFO_LIST
  int32_t size;
  int32_t count;
  const ListEntry* entries;
};

struct ButtonInfo {
  int32_t kind;  // INFO_BUTTON
  int32_t size;
  char caption[kLabelSize];
  int32_t word;  // 80
  int32_t reserved;
};

struct ToggleInfo {
  int32_t kind;  // INFO_TOGGLE
  int32_t size;
  char onText[kLabelSize];
  char offText[kLabelSize];
  int32_t reserved;
};

struct TripleInfo {
  int32_t kind;  // INFO_TRIPLE
  int32_t size;
  int32_t word;  // 0
  uint8_t flag;  // 0
  uint8_t reserved13[3];
  char text[16];  // empty
  uint8_t byte;   // 2
  uint8_t reserved33[3];
  int32_t lastWord;  // 50
};

// The offsets of the 32-bit interface; pointer-free records are the same on every build.
static_assert(sizeof(DefaultProps) == 20);
static_assert(offsetof(PinFormat, formatCode) == 4 && offsetof(PinFormat, flag) == 8);
static_assert(offsetof(PinFormat, length) == 12 && offsetof(PinFormat, lengthAgain) == 16);
static_assert(sizeof(PinFormat) == 20);
static_assert(offsetof(ControlRecord, enabled) == 280 && offsetof(ControlRecord, valueType) == 284);
static_assert(offsetof(ControlRecord, valueSize) == 288);
static_assert(offsetof(ControlRecord, controlId) == 292 && offsetof(ControlRecord, info) == 296);
static_assert(offsetof(RangeInfo, flag) == 8 && offsetof(RangeInfo, word) == 12);
static_assert(offsetof(RangeInfo, maximum) == 16 && offsetof(RangeInfo, minimum) == 24);
static_assert(sizeof(RangeInfo) == 32);
static_assert(offsetof(ListInfo, count) == 8 &&
              offsetof(ListInfo, entries) == 12 + 4 * (sizeof(void*) == 8));
static_assert(offsetof(ListEntry, value) == 280);
static_assert(offsetof(ButtonInfo, caption) == 8 && offsetof(ButtonInfo, word) == 288);
static_assert(offsetof(ButtonInfo, reserved) == 292 && sizeof(ButtonInfo) == 296);
static_assert(offsetof(ToggleInfo, onText) == 8 && offsetof(ToggleInfo, offText) == 288);
static_assert(offsetof(ToggleInfo, reserved) == 568 && sizeof(ToggleInfo) == 572);
static_assert(offsetof(TripleInfo, word) == 8 && offsetof(TripleInfo, flag) == 12);
static_assert(offsetof(TripleInfo, text) == 16 && offsetof(TripleInfo, byte) == 32);
static_assert(offsetof(TripleInfo, lastWord) == 36 && sizeof(TripleInfo) == 40);
#if defined(__i386__)
static_assert(sizeof(ControlRecord) == 300);
static_assert(sizeof(ListInfo) == 16);
static_assert(offsetof(ListEntry, reserved) == 284 && sizeof(ListEntry) == 288);
static_assert(sizeof(PinBuffer) == 4);
#endif
