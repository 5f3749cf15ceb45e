// The grammar of the standard formatting machinery's format strings, read
// the way the compiler reads them, so that the previewer can find the
// mistakes that `write!` would refuse. Offsets are bytes of the string.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tools {

// What a placeholder, a width or a precision takes its value from.
struct ArgRef {
  enum class Kind : std::uint8_t { Next, Index, Name } kind = Kind::Next;
  std::size_t index = 0;  // Index
  std::string name;       // Name
  // The characters that name it; for Next, the whole placeholder (or `.*`).
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Placeholder {
  std::size_t begin = 0;  // the `{`
  std::size_t end = 0;    // one past the `}`
  ArgRef value;
  std::optional<ArgRef> width;      // `N$` or `name$`
  std::optional<ArgRef> precision;  // `N$`, `name$`, or `.*` (Kind::Next)
  std::string trait;                // "", "?", "x?", "X?" or the word written
  std::size_t trait_begin = 0;
  std::size_t trait_end = 0;
};

struct FormatFault {
  std::string message;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string label;
  // The placeholder's `{`, for a fault inside one.
  std::optional<std::size_t> opening;
  std::vector<std::string> notes;
};

struct ParsedFormat {
  std::vector<Placeholder> placeholders;  // up to the fault, if any
  std::optional<FormatFault> fault;       // the first syntax fault
};

ParsedFormat parse_format_string(std::string_view s);

// The format traits: "" (Display), "?", "x?", "X?", "e", "E", "o", "p",
// "b", "x", "X".
bool is_format_trait(std::string_view trait);

// The note that lists them, as the compiler words it.
std::string format_traits_note();

}  // namespace qm::tools
