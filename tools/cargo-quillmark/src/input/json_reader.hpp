// JSON values, and reading them from text such as the lines of cargo's
// message stream; rendering/json_writer.hpp writes them back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::tools {

struct JsonMember;

struct JsonValue {
  enum class Kind : unsigned char { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  // A number's text as written (so that it is written back unchanged), or
  // a string's value in UTF-8.
  std::string text;
  std::vector<JsonValue> items;
  // In the order written; a key written twice keeps both.
  std::vector<JsonMember> members;

  // The first member named `key` of an object; null for anything else.
  const JsonValue* find(std::string_view key) const;
  JsonValue* find(std::string_view key);
  // A string's value, or empty for any other kind.
  std::string_view str() const { return kind == Kind::String ? text : std::string_view(); }
  // A number without fraction or exponent that fits, else `fallback`.
  std::size_t index(std::size_t fallback = 0) const;
  bool is_null() const { return kind == Kind::Null; }

  static JsonValue string(std::string value);
  static JsonValue number(std::size_t value);
  static JsonValue flag(bool value);
  static JsonValue object();
  static JsonValue array();
  // An object's member after those it has, and an array's item: each
  // returns the value, so that a value is built in one expression.
  JsonValue& add(std::string key, JsonValue value);
  JsonValue& push(JsonValue item);
};

struct JsonMember {
  JsonMember(std::string key, JsonValue value) : first(std::move(key)), second(std::move(value)) {}
  std::string first;
  JsonValue second;
};

// The one value that `text` holds, with nothing but white space around it.
// Nothing, with `error` (when given) saying what and where, for anything
// else, including nesting deeper than `kMaxJsonDepth`.
std::optional<JsonValue> read_json(std::string_view text, std::string* error = nullptr);

constexpr std::size_t kMaxJsonDepth = 256;

}  // namespace qm::tools
