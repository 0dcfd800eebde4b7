#include "xarphost/json_summary.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence that starts at text[i] (1 to 4), or 0 where none does:
// no overlong form, no surrogate, nothing beyond U+10FFFF, nothing cut off.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return length;
}

// A JSON string of text. UTF-8 stays as it is; a byte that is not part of a valid sequence (a
// Latin-1 file name) becomes \udcXX, which keeps the JSON valid and which Python's
// "surrogateescape" error handler turns back into the byte.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    const size_t length = Utf8SequenceAt(text, i);
    char escape[8];
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", u);
      out += escape;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::string JsonSummary(const std::vector<FileReport>& reports) {
  std::string out = "{\n  \"files\": [";
  bool allOk = true;
  for (size_t i = 0; i < reports.size(); ++i) {
    const FileReport& r = reports[i];
    allOk = allOk && r.ok;
    out += i == 0 ? "\n" : ",\n";
    out += "    {\n      \"input\": " + Quoted(r.input) +
           ",\n      \"output\": " + Quoted(r.output) +
           ",\n      \"ok\": " + (r.ok ? "true" : "false") + ",\n";
    if (!r.ok) out += "      \"error\": " + Quoted(r.error) + ",\n";
    out += "      \"sampleRate\": " + std::to_string(r.sampleRate) +
           ",\n      \"channels\": " + std::to_string(r.channels) +
           ",\n      \"frames\": " + std::to_string(r.frames) +
           ",\n      \"durationSeconds\": " + Number(r.audioSeconds) +
           ",\n      \"elapsedSeconds\": " + Number(r.elapsedSeconds) + ",\n      \"speed\": " +
           (r.elapsedSeconds > 0 ? Number(r.audioSeconds / r.elapsedSeconds) : "null") +
           ",\n      \"latencySamples\": " + std::to_string(r.internalFrameSize) +
           ",\n      \"settings\": {";
    for (size_t j = 0; j < r.readBack.size(); ++j)
      out += (j == 0 ? "\n        " : ",\n        ") + Quoted(r.readBack[j].first) + ": " +
             Quoted(r.readBack[j].second);
    out += r.readBack.empty() ? "}\n    }" : "\n      }\n    }";
  }
  out += reports.empty() ? "],\n" : "\n  ],\n";
  out += std::string("  \"ok\": ") + (allOk ? "true" : "false") + "\n}\n";
  return out;
}
