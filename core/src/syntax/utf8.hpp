// UTF-8 text, one scalar value at a time: the one decoder that the lexer, the
// literal reader, the doc-text rules and the previewer's JSON all read with,
// and the encoder of everything that builds text from code points.
#pragma once

#include <cstdint>

#include "str.hpp"

namespace qm {

inline constexpr char32_t kEof = 0xFFFFFFFFu;

struct Char {
  char32_t code;      // kEof past the end, and for a byte that starts no valid sequence
  std::uint32_t len;  // bytes taken, 0 past the end
};

// The character at `pos` when it takes several bytes; see char_at.
Char multibyte_char_at(StrView text, std::size_t pos);

// The character at `pos`; an invalid UTF-8 sequence (overlong, surrogate,
// beyond U+10FFFF, truncated) reads as kEof with len 1, so a reader that
// steps by `len` never skips or overruns a byte. Inline for the ASCII case,
// which is nearly all of any text and which the lexer asks about for every
// byte.
QM_INLINE Char char_at(StrView text, std::size_t pos) {
  if (pos >= text.size()) return {kEof, 0};
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  return multibyte_char_at(text, pos);
}

// The offset of the first byte that starts no valid UTF-8 sequence, or the
// text's size when it is all valid.
std::size_t first_invalid_utf8(StrView text);

// Unicode's White_Space property, which Rust's `str::trim` strips. Rust
// source text separates tokens by a smaller set (the lexer's own rule).
bool is_white_space(char32_t c);

// Appends the UTF-8 encoding of the scalar value `cp`.
void append_utf8(char32_t cp, Str& out);

}  // namespace qm
