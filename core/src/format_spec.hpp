// The grammar of a format string's placeholder, read the way the compiler's
// format parser reads it. The derive asks it only for the trait; the
// previewer, which checks every part of a message, builds its diagnostics
// on the same reading.
#pragma once

#include <cstdint>

#include "syntax/utf8.hpp"

namespace qm {

// A piece of a text, [begin, end).
struct TextRange {
  const char* begin = nullptr;
  const char* end = nullptr;
};

// Whether `c` may stand in a name (an argument, a `name$` count or a
// trait), `first` for its first character. Never true for white space,
// which may stand between a name and what follows it.
using NameCharTest = bool (*)(Char c, bool first);

// A width or a precision.
struct FormatCount {
  enum class Kind : std::uint8_t {
    None,
    Literal,  // `5`
    Index,    // `5$`
    Name,     // `name$`
    Next,     // `.*`: the next argument
  } kind = Kind::None;
  TextRange text;             // the digits, the name or the `*`, without `$`
  const char* end = nullptr;  // past the whole count, `$` included
};

struct FormatPlaceholder {
  enum class Stop : std::uint8_t {
    Closed,      // `at` is the placeholder's `}`
    Underscore,  // `at` is a name `_`, which the compiler refuses
    Unexpected,  // `at` is the first character not read, or the string's end
  } stop = Stop::Closed;
  const char* at = nullptr;
  TextRange argument;  // digits or a name; empty for none
  bool argument_is_index = false;
  bool has_spec = false;  // a `:` was read
  FormatCount width;
  FormatCount precision;
  TextRange trait;  // as written, empty without one
};

// Reads the placeholder whose `{` stands just before `p`, in [p, end):
// argument, white space, `:` and spec (fill and alignment, sign, `#`, `0`,
// width, `.` precision, trait), white space, `}`. Digits are taken however
// many there are: whether they fit is the caller's question.
FormatPlaceholder read_format_placeholder(const char* p, const char* end,
                                          NameCharTest is_name_char);

}  // namespace qm
