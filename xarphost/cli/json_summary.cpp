/*
 * Turns the reports of a run into one JSON text by joining strings. JsonSummary goes through the
 * reports once, rendering each with FileObject while it adds up the totals, then puts the finished
 * pieces into a top object. Fields writes its values unchanged, so they must be JSON already:
 * strings pass through Quoted and doubles through Number first. The result is returned, not
 * written anywhere.
 */
#include "xarphost/cli/json_summary.h"

#include <cmath>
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
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a second byte below 0xA0 would encode something under U+0800, which two bytes can
    // hold; after 0xED one above 0x9F would encode a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test has to come first: it keeps byte(i + 1), and the loop below, from reading past
  // the end.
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

// The shortest text that reads back as the same double; null for what JSON has no number for.
std::string Number(double value) {
  if (!std::isfinite(value)) return "null";
  return FormatNumber(value);
}

// The kind decides which members of the reading are used; a kind without a case here is written as
// null.
std::string Reading(const ControlReading& reading) {
  switch (reading.kind) {
    case ControlReading::Kind::Number:
      return Number(reading.numbers[0]);
    case ControlReading::Kind::Switch:
      return reading.on ? "true" : "false";
    case ControlReading::Kind::Triple:
      return "[" + Number(reading.numbers[0]) + ", " + Number(reading.numbers[1]) + ", " +
             Number(reading.numbers[2]) + "]";
    case ControlReading::Kind::Text:
      return Quoted(reading.text);
    default:
      return "null";
  }
}

const char* Status(const FileReport& report) {
  return report.ok ? "done" : report.skipped ? "skipped" : "failed";
}

// "key": value lines of one object, indented.
class Fields {
 public:
  // indent is the number of spaces before each key. It must be at least 2, because Object closes
  // the brace two columns further left.
  explicit Fields(int indent) : indent_(indent) {}
  Fields& Add(const std::string& key, const std::string& value) {
    text_ += (text_.empty() ? "" : ",") + std::string("\n") + std::string(indent_, ' ') +
             Quoted(key) + ": " + value;
    return *this;
  }
  std::string Object() const { return "{" + text_ + "\n" + std::string(indent_ - 2, ' ') + "}"; }

 private:
  int indent_;
  std::string text_;
};

std::string FileObject(const FileReport& r) {
  Fields fields(6);
  fields.Add("input", Quoted(r.input)).Add("output", Quoted(r.output));
  fields.Add("status", Quoted(Status(r))).Add("ok", r.ok ? "true" : "false");
  // Nothing was measured for such a file, so the object ends with the reason and the audio fields
  // are left out.
  if (!r.ok) return fields.Add(r.skipped ? "reason" : "error", Quoted(r.error)).Object();
  fields.Add("sampleRate", std::to_string(r.sampleRate))
      .Add("channels", std::to_string(r.channels))
      .Add("frames", std::to_string(r.frames))
      .Add("durationSeconds", Number(r.audioSeconds))
      .Add("elapsedSeconds", Number(r.elapsedSeconds))
      .Add("speed", r.elapsedSeconds > 0 ? Number(r.audioSeconds / r.elapsedSeconds) : "null")
      .Add("latencySamples", std::to_string(r.internalFrameSize))
      .Add("gainChannelFrames", std::to_string(r.gainChannelFrames))
      .Add("gainLimitedChannelFrames", std::to_string(r.limitedChannelFrames))
      .Add("outputFormat", Quoted(SampleFormatName(r.outputFormat)));
  Fields settings(8);
  // Keys appear in the order of readBack. Without readings "{}" is written directly, as Object
  // would put a line break between the braces.
  for (const ControlReading& reading : r.readBack) settings.Add(reading.key, Reading(reading));
  fields.Add("settings", r.readBack.empty() ? "{}" : settings.Object());
  return fields.Object();
}

}  // namespace

std::string JsonSummary(const std::vector<FileReport>& reports, double wallSeconds) {
  size_t done = 0, failed = 0, skipped = 0;
  double audioSeconds = 0, channelSeconds = 0, processingSeconds = 0;
  std::string files;
  for (const FileReport& r : reports) {
    files += (files.empty() ? "\n    " : ",\n    ") + FileObject(r);
    if (r.ok) {
      ++done;
      audioSeconds += r.audioSeconds;
      // Weighted by channels: 60 s of stereo count as 120 channel-seconds.
      channelSeconds += r.audioSeconds * r.channels;
      processingSeconds += r.elapsedSeconds;
    } else {
      ++(r.skipped ? skipped : failed);
    }
  }
  // processingSeconds sums the files' own times, so it can exceed wallSeconds when files overlap;
  // the speed here is measured against the wall time.
  Fields totals(4);
  totals.Add("files", std::to_string(reports.size()))
      .Add("done", std::to_string(done))
      .Add("failed", std::to_string(failed))
      .Add("skipped", std::to_string(skipped))
      .Add("audioSeconds", Number(audioSeconds))
      .Add("channelSeconds", Number(channelSeconds))
      .Add("processingSeconds", Number(processingSeconds))
      .Add("wallSeconds", Number(wallSeconds))
      .Add("speed", wallSeconds > 0 ? Number(audioSeconds / wallSeconds) : "null");
  Fields top(2);
  top.Add("files", "[" + files + (files.empty() ? "]" : "\n  ]"));
  top.Add("totals", totals.Object());
  // Skipped files do not make the run not ok; only failed ones do.
  top.Add("ok", failed == 0 ? "true" : "false");
  return top.Object() + "\n";
}
