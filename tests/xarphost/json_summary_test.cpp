// The --json summary is valid UTF-8 whatever the names and messages hold: text that is UTF-8
// comes out as it is, control characters and quotes escaped, and each byte that is not part of a
// valid UTF-8 sequence (a Latin-1 file name, an overlong or surrogate form, a cut-off sequence)
// as \udcXX, the escape that Python's "surrogateescape" reads back into that byte.
#include "xarphost/cli/json_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using ::testing::HasSubstr;

namespace {

TEST(JsonSummary, EveryStringIsValidUtf8WithBytesThatAreNotEscaped) {
  struct Case {
    const char* name;
    std::string text;
    std::string json;  // inside the quotes
  };
  const Case cases[] = {
      {"UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e.wav",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e.wav"},
      {"Latin-1", "caf\xe9.wav", "caf\\udce9.wav"},
      {"overlong slash",
       "a\xc0\xaf"
       "b",
       "a\\udcc0\\udcafb"},
      {"surrogate", "\xed\xa0\x80x", "\\udced\\udca0\\udc80x"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\udcf4\\udc90\\udc80\\udc80"},
      {"cut off", "\xe2\x82", "\\udce2\\udc82"},
      {"lone continuation", "\x80z", "\\udc80z"},
      {"controls and quotes", "tab\tquote\"back\\slash\x7f",
       "tab\\u0009quote\\\"back\\\\slash\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileReport report;
    report.input = c.text;
    report.output = "out.wav";
    report.ok = false;
    report.error = "cannot open '" + c.text + "'";
    const std::string json = JsonSummary({report}, 0.0);
    EXPECT_THAT(json, HasSubstr("\"input\": \"" + c.json + "\""));
    EXPECT_THAT(json, HasSubstr("\"error\": \"cannot open '" + c.json + "'\""));
  }
}

}  // namespace
