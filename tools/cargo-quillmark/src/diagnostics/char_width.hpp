// How many terminal columns a character takes, as the compiler counts them
// when it draws carets under a source line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::tools {

// A tab is four columns; East Asian wide and fullwidth characters and emoji
// are two; combining marks, zero-width characters and variation selectors
// are none; everything else is one, control characters too (shown_line
// draws each as one character).
std::uint32_t char_columns(char32_t c);

// The columns that the first `bytes` bytes of a source line take. A byte
// that starts no valid UTF-8 sequence counts as one column.
std::uint32_t columns_before(std::string_view line, std::size_t bytes);

// A source line as a diagnostic draws it: each tab becomes the spaces it
// takes, so that carets counted with char_columns fall under their text.
// Nothing from the source reaches the terminal as a control: other control
// characters (ESC, BEL, NUL, a lone CR, DEL) become their control pictures
// (U+2400...), the text flow controls that can make the shown text differ
// from the read one (U+202A-U+202E, U+2066-U+2069) become U+FFFD, and a
// zero width joiner is dropped. Messages, labels and paths that quote the
// source are shown the same way.
std::string shown_line(std::string_view line);

// Text of several lines shown as shown_line shows each one, its line
// breaks kept: for the tools' own errors, which quote paths and values.
std::string shown_lines(std::string_view text);

// U+202A-U+202E and U+2066-U+2069, one column each once shown as U+FFFD.
bool is_text_flow_control(char32_t c);

// `n` right-aligned in `width` columns, for the line-number gutter.
std::string padded_number(std::uint32_t n, std::size_t width);

}  // namespace qm::tools
