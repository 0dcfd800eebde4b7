// A small JSON reader for the tests of xarphost's --json summary: strict enough to tell a
// number from a string and to fail on text that is not JSON.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
  enum class Type { Null, Boolean, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;
  std::vector<std::string> keys;  // of an object, in their order

  // The member of an object; a Null value when there is none.
  const JsonValue& operator[](const std::string& key) const;
  bool Has(const std::string& key) const { return object.count(key) != 0; }
};

// Parses text whole. Throws std::runtime_error saying where it is not JSON.
JsonValue ParseJson(const std::string& text);
