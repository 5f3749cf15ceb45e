// The one-line JSON objects of `--json`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::tools {

// A JSON string literal for `text`. Bytes that are not valid UTF-8 become
// U+FFFD, so that the output is always valid JSON.
std::string json_string(std::string_view text);

// Appends `"key":value` pairs to one object; `finish` closes it.
class JsonObject {
 public:
  JsonObject() : out_("{") {}
  JsonObject& string(std::string_view name, std::string_view value);
  JsonObject& number(std::string_view name, std::uint64_t value);
  JsonObject& null(std::string_view name);
  // `value` must already be JSON.
  JsonObject& raw(std::string_view name, std::string_view value);
  std::string finish();

 private:
  void key(std::string_view name);
  std::string out_;
  bool first_ = true;
};

}  // namespace qm::tools
