// The tools' one JSON writer: cargo's messages, those of the compiler
// passed on, and the previewer's `--json` lines, all compact, one value to
// a line.
#pragma once

#include <string>
#include <string_view>

#include "input/json_reader.hpp"

namespace qm::tools {

// A JSON string literal for `text`. Bytes that are not valid UTF-8 become
// U+FFFD, so that the output is always valid JSON.
std::string json_string(std::string_view text);

// Compact JSON for `value`, an object's members in their order.
std::string write_json(const JsonValue& value);

}  // namespace qm::tools
