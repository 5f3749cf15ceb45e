// How many terminal columns a character takes, as the compiler counts them
// when it draws carets under a source line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qmx {

// A tab is four columns; East Asian wide and fullwidth characters and emoji
// are two; combining marks, zero-width characters and variation selectors
// are none; everything else is one.
std::uint32_t char_columns(char32_t c);

// The columns that the first `bytes` bytes of a source line take. A byte
// that starts no valid UTF-8 sequence counts as one column.
std::uint32_t columns_before(std::string_view line, std::size_t bytes);

// A source line as a diagnostic draws it: each tab becomes the spaces it
// takes, so that carets counted with char_columns fall under their text.
std::string shown_line(std::string_view line);

// `n` right-aligned in `width` columns, for the line-number gutter.
std::string padded_number(std::uint32_t n, std::size_t width);

}  // namespace qmx
