// TOML as cargo reads a manifest: the whole grammar (with the newlines,
// trailing commas and escapes that cargo's reader takes beyond TOML 1.0),
// the keys that may be defined once only, and a limit on how deep values
// nest, at the depth where cargo stops. What the previewer keeps of a
// document is its key-value pairs, with the strings of each.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tools {

// Arrays and inline tables inside one another: cargo reads this many
// levels and refuses the next.
inline constexpr std::size_t kTomlDepthLimit = 80;

// One `key = value`, or one key of an inline table: the table it is in
// (the header's keys joined with '.'), its own key (a dotted key's and an
// enclosing inline table's parts joined with '.'), and its strings: the
// value, or each element of an array that is not itself an array or a
// table. Strings are unescaped; other scalars are kept as written.
struct TomlEntry {
  std::string table;
  std::string key;
  std::vector<std::string> values;
};

struct TomlDocument {
  std::vector<TomlEntry> entries;
  // Every table header, in order, also those without entries.
  std::vector<std::string> tables;
};

// Where the text stops being TOML, and what cargo says of it there: the
// byte range of the fault (`end` may equal `begin`).
struct TomlError {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string message;
};

// Reads `text`; nothing, with `error` set, when it is not TOML as cargo
// reads it. Never recurses deeper than kTomlDepthLimit levels of values.
std::optional<TomlDocument> read_toml(std::string_view text, TomlError& error);

}  // namespace qm::tools
