// Character-level rules of Rust source text that the lexer builds on:
// UTF-8 decoding, character classes, and the checks the compiler makes on
// the inside of a literal once its extent is known.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::lexing {

inline constexpr char32_t kEof = 0xFFFFFFFFu;

struct Char {
  char32_t code;      // kEof past the end, and for a byte that starts no valid sequence
  std::uint32_t len;  // bytes taken, 0 past the end
};

// The offset of the first byte that starts no valid UTF-8 sequence, or the
// text's size when it is all valid.
std::size_t first_invalid_utf8(std::string_view text);

// The character at `pos` when it takes several bytes; see char_at.
Char multibyte_char_at(std::string_view text, std::size_t pos);

// The character at `pos`; an invalid UTF-8 sequence reads as kEof with len 1.
// Inline for the ASCII case, which is nearly all of any source text and
// which the lexer asks about for every byte.
inline Char char_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {kEof, 0};
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  return multibyte_char_at(text, pos);
}

bool non_ascii_white_space(char32_t c);
// Inline for ASCII, nearly all of any source text, which the lexer asks
// about for every character.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return non_ascii_white_space(c);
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
