/*
 * Reads JSON text by recursive descent in one pass: a single position moves forward through the
 * text, and each value is built as a JsonValue and returned by value. Value chooses the form by
 * the next character and calls itself for members and elements, while Take and Expect handle the
 * punctuation between them. The first mistake ends the parse with an exception that gives the
 * current byte position.
 */
#include "tests/xarphost/json_value.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

// Holds a reference to the text, not a copy, so the text must outlive the parser. ParseJson keeps
// to this by using a temporary parser within one expression.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    Blanks();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("not JSON at byte " + std::to_string(at_) + ": " + what);
  }
  void Blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // Blanks are skipped even when the character does not match, so a failing Expect reports the
  // position of the character it found instead.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  bool Word(const char* word) {
    const std::string w = word;
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
      if (c == '\\') {
        if (at_ >= text_.size()) Fail("an escape at the end");
        c = text_[at_++];
        if (c == 'u') {
          if (at_ + 4 > text_.size()) Fail("a short \\u escape");
          out += static_cast<char>(std::strtol(text_.substr(at_, 4).c_str(), nullptr, 16));
          at_ += 4;
          continue;
        }
        // The two strings are matched by position: an n is at index 5 of the first, and index 5 of
        // the second is the newline.
        const std::string from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        const size_t k = from.find(c);
        if (k == std::string::npos) Fail("an unknown escape");
        c = to[k];
      }
      out += c;
    }
    Expect('"');
    return out;
  }

  JsonValue Value() {
    Blanks();
    JsonValue value;
    if (at_ >= text_.size()) Fail("no value");
    const char c = text_[at_];
    if (c == '{') {
      value.type = JsonValue::Type::Object;
      ++at_;
      if (Take('}')) return value;
      do {
        Blanks();
        const std::string key = String();
        Expect(':');
        value.keys.push_back(key);
        // When a key occurs twice, the later value replaces the earlier one here, while keys lists
        // both occurrences.
        value.object[key] = Value();
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      value.type = JsonValue::Type::Array;
      ++at_;
      if (Take(']')) return value;
      do value.array.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      value.type = JsonValue::Type::String;
      value.string = String();
    } else if (Word("true") || Word("false")) {
      value.type = JsonValue::Type::Boolean;
      // Both words end in e, and the letter before it tells them apart: u in true, s in false.
      value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
    } else if (Word("null")) {
      value.type = JsonValue::Type::Null;
    } else {
      const char* start = text_.c_str() + at_;
      char* end = nullptr;
      value.number = std::strtod(start, &end);
      // strtod alone would also accept a leading plus sign, inf and nan, so the first character
      // must be a minus sign or a digit.
      if (end == start || !(c == '-' || std::isdigit(static_cast<unsigned char>(c))))
        Fail("no value");
      value.type = JsonValue::Type::Number;
      at_ += static_cast<size_t>(end - start);
    }
    return value;
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
  // The shared Null value has no members itself, so lookups can be chained through missing keys
  // without a check at each step.
  static const JsonValue none;
  const auto found = object.find(key);
  return found == object.end() ? none : found->second;
}

JsonValue ParseJson(const std::string& text) {
  return Parser(text).Document();
}
