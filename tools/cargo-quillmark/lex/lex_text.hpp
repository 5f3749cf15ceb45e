// Character-level rules of Rust source text that the lexer builds on:
// character classes, and the checks the compiler makes on
// the inside of a literal once its extent is known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "syntax/utf8.hpp"

namespace qm::lexing {

bool non_ascii_pattern_white_space(char32_t c);
// What separates tokens in Rust source: Unicode's Pattern_White_Space, a
// smaller set than the White_Space that `str::trim` strips. Inline for
// ASCII, nearly all of any source text, which the lexer asks about for
// every character.
inline bool is_pattern_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return non_ascii_pattern_white_space(c);
}
// A character as messages show it: itself, or an escape for a control.
std::string show_char(char32_t c);
bool non_ascii_ident_start(char32_t c);
inline bool is_ident_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return non_ascii_ident_start(c);
}
bool non_ascii_ident_continue(char32_t c);
inline bool is_ident_continue(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return non_ascii_ident_continue(c);
}

struct TextError {
  std::string message;
  std::size_t offset;
};

enum class Quoted { Char, Byte, Str, ByteStr, CStr };

// The escapes and characters between the quotes of a literal, [begin, end)
// of `text`, checked as the compiler checks them for its kind. Character and
// byte literals must also hold exactly one unit.
std::optional<TextError> check_quoted(std::string_view text, std::size_t begin, std::size_t end,
                                      Quoted kind);

// The same for the inside of a raw literal, which has no escapes.
std::optional<TextError> check_raw(std::string_view text, std::size_t begin, std::size_t end,
                                   Quoted kind);

}  // namespace qm::lexing
