#include "xarphost/cli/json_summary.h"

#include <cstdio>

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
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
