// The records that describe a control to the host: the control record of HOST_ADD_CONTROL and
// HOST_UPDATE_CONTROL and the info records behind it. Every builder zero-fills the whole record
// first, so each byte that the host sees and that is not named is zero.
#pragma once

#include <cstdint>

#include "host/abi.h"

// The bytes of a value of each value type.
int32_t ValueSizeOf(int32_t valueType);

// A control record with label, value type, its size, enabled state and id; no info record.
void BuildControlRecord(ControlRecord& record, int32_t id, const char* label, int32_t valueType,
                        bool enabled);

void BuildRangeInfo(RangeInfo& info, double maximum, double minimum);
void BuildButtonInfo(ButtonInfo& info, const char* caption);
void BuildToggleInfo(ToggleInfo& info, const char* onText, const char* offText);
void BuildTripleInfo(TripleInfo& info);
// A list of count entries; entry i shows texts[i] and stands for the integer at values[i].
void BuildListInfo(ListInfo& info, ListEntry* entries, int count, const char* const* texts,
                   const int32_t* values);
