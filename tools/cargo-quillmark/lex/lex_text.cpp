/*
 * Checks the bodies of character, string, byte and C string literals and classifies non-ASCII
 * characters for the lexer. The quoted check walks a body one character at a time and hands each
 * backslash that is not a line continuation to the escape check, which moves the shared position
 * past the escape or returns an error. Raw bodies have no escapes, so they get a plain byte scan.
 * Values are computed just to test their range; no decoded text is kept. The checks stop at the
 * first fault, and error offsets index the whole text, not the body.
 */
#include "lex_text.hpp"

#include <cstdio>

#include "syntax/utf8.hpp"
#include "syntax/xid.hpp"

namespace qm::lexing {
namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_hex(char32_t c) { return in(c, '0', '9') || in(c, 'a', 'f') || in(c, 'A', 'F'); }

// Needs a character that passed is_hex: anything else falls through to the last line and gives a
// meaningless number.
std::uint32_t hex_value(char32_t c) {
  if (in(c, '0', '9')) return c - '0';
  if (in(c, 'a', 'f')) return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

std::string show_char(char32_t c) {
  if (c < 0x20 || c == 0x7F) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    return buf;
  }
  Str out;
  append_utf8(c, out);
  return std::string(out);
}

namespace {

bool is_bytes(Quoted kind) { return kind == Quoted::Byte || kind == Quoted::ByteStr; }
bool is_single(Quoted kind) { return kind == Quoted::Char || kind == Quoted::Byte; }

const char* nul_message() { return "null characters in C string literals are not supported"; }

// Reads one escape starting at the backslash at `pos`; on success moves `pos`
// past it. Line continuations are handled by the caller.
std::optional<TextError> check_escape(std::string_view text, std::size_t& pos, std::size_t end,
                                      Quoted kind) {
  const std::size_t at = pos;
  // The lookahead stops at `end`, so a backslash that closes the body reads as kEof rather than as
  // the delimiter behind it.
  const Char next = pos + 1 < end ? char_at(text, pos + 1) : Char{kEof, 0};
  switch (next.code) {
    case 'n':
    case 'r':
    case 't':
    case '\\':
    case '\'':
    case '"':
      pos += 2;
      return std::nullopt;
    case '0':
      if (kind == Quoted::CStr) return TextError{nul_message(), at};
      pos += 2;
      return std::nullopt;
    case 'x': {
      std::uint32_t value = 0;
      std::size_t p = pos + 2;
      // Exactly two digits are read, and a body that ends after one, as in \x4, is too short.
      for (int i = 0; i < 2; ++i, ++p) {
        if (p >= end) return TextError{"numeric character escape is too short", at};
        const Char c = char_at(text, p);
        if (!is_hex(c.code)) {
          return TextError{
              "invalid character in numeric character escape: `" + show_char(c.code) + "`", p};
        }
        value = value * 16 + hex_value(c.code);
      }
      // Text literals stop at \x7F (7 * 16 + 15 = 127), since \x80 would name a byte and not a
      // character. Byte and C strings take values up to \xFF.
      if (value > 0x7F && (kind == Quoted::Char || kind == Quoted::Str)) {
        return TextError{"out of range hex escape", at};
      }
      if (value == 0 && kind == Quoted::CStr) return TextError{nul_message(), at};
      pos = p;
      return std::nullopt;
    }
    case 'u': {
      std::size_t p = pos + 2;
      if (p >= end || text[p] != '{') return TextError{"incorrect unicode escape sequence", at};
      ++p;
      std::uint32_t value = 0;
      int digits = 0;
      bool closed = false;
      if (p < end && text[p] == '_') return TextError{"invalid start of unicode escape: `_`", p};
      while (p < end) {
        const Char c = char_at(text, p);
        if (c.code == '}') {
          closed = true;
          ++p;
          break;
        }
        if (c.code == '_') {
          ++p;
          continue;
        }
        if (!is_hex(c.code)) {
          return TextError{"invalid character in unicode escape: `" + show_char(c.code) + "`", p};
        }
        // Counted before the digit is added, so `value` stays at or below 0xFFFFFF and cannot
        // overflow. Underscores do not count.
        if (++digits > 6) return TextError{"overlong unicode escape", at};
        value = value * 16 + hex_value(c.code);
        ++p;
      }
      if (!closed) return TextError{"unterminated unicode escape", at};
      if (digits == 0) return TextError{"empty unicode escape", at};
      // Tested after the syntax, so a malformed escape in a byte string is reported as malformed
      // first.
      if (is_bytes(kind)) return TextError{"unicode escape in byte string", at};
      if (value > 0x10FFFF || in(value, 0xD800, 0xDFFF)) {
        return TextError{"invalid unicode character escape", at};
      }
      if (value == 0 && kind == Quoted::CStr) return TextError{nul_message(), at};
      pos = p;
      return std::nullopt;
    }
    default:
      if (next.code == kEof) return TextError{"unknown character escape: `\\`", at};
      // Points at the character after the backslash, whereas a missing one is reported at the
      // backslash itself.
      return TextError{"unknown character escape: `" + show_char(next.code) + "`", at + 1};
  }
}

bool is_continuation_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool non_ascii_pattern_white_space(char32_t c) {
  return c == 0x85 || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029;
}

// Unicode's identifier classes, as the compiler reads identifiers: the
// same tables the derive reads placeholder names with.
bool non_ascii_ident_start(char32_t c) { return c != kEof && qm::non_ascii_xid_start(c); }

// The kEof test keeps the end marker out of the table lookup.
bool non_ascii_ident_continue(char32_t c) { return c != kEof && qm::non_ascii_xid_continue(c); }

// Takes the body between the delimiters as [begin, end) and returns nullopt when it is valid. A
// unit is one character or one whole escape, so \x41 counts once in a character literal.
std::optional<TextError> check_quoted(std::string_view text, std::size_t begin, std::size_t end,
                                      Quoted kind) {
  const bool single = is_single(kind);
  int units = 0;
  std::size_t pos = begin;
  while (pos < end) {
    const Char c = char_at(text, pos);
    ++units;
    if (single && units > 1) {
      return TextError{kind == Quoted::Char ? "character literal may only contain one codepoint"
                                            : "byte literal may only contain one byte",
                       begin};
    }
    if (c.code == '\\') {
      const bool newline =
          pos + 1 < end && (text[pos + 1] == '\n' ||
                            (text[pos + 1] == '\r' && pos + 2 < end && text[pos + 2] == '\n'));
      // In a single-unit literal a backslash before a line break is no continuation; it goes on to
      // check_escape, which refuses it as unknown.
      if (newline && !single) {
        // A line continuation swallows the line break and the white space after it.
        ++pos;
        while (pos < end && is_continuation_space(text[pos])) ++pos;
        --units;
        continue;
      }
      if (auto error = check_escape(text, pos, end, kind)) return error;
      continue;
    }
    if (c.code == '\r' && !(pos + 1 < end && text[pos + 1] == '\n')) {
      if (single) return TextError{"character constant must be escaped: `\\r`", pos};
      return TextError{"bare CR not allowed in string, use \\r instead", pos};
    }
    if (single && (c.code == '\n' || c.code == '\t' || c.code == '\'')) {
      const char* shown = c.code == '\n' ? "\\n" : c.code == '\t' ? "\\t" : "'";
      return TextError{std::string(kind == Quoted::Char ? "character" : "byte") +
                           " constant must be escaped: `" + shown + "`",
                       pos};
    }
    // Comes after the unit count, which counts characters and not bytes, so a lone two-byte
    // character in a byte literal is reported as non-ASCII rather than as too long.
    if (is_bytes(kind) && c.code >= 0x80) {
      return TextError{kind == Quoted::Byte ? "non-ASCII character in byte literal"
                                            : "non-ASCII character in byte string literal",
                       pos};
    }
    if (kind == Quoted::CStr && c.code == 0) return TextError{nul_message(), pos};
    // CRLF counts as one line break, as after the compiler's normalisation.
    pos += c.code == '\r' ? 2 : c.len;
  }
  if (single && units == 0) {
    return TextError{kind == Quoted::Char ? "empty character literal" : "empty byte literal",
                     begin};
  }
  return std::nullopt;
}

// Scanning bytes instead of characters is enough here: every byte of a multi-byte UTF-8 sequence
// is 0x80 or above, so none can be mistaken for a CR or a null.
std::optional<TextError> check_raw(std::string_view text, std::size_t begin, std::size_t end,
                                   Quoted kind) {
  for (std::size_t pos = begin; pos < end; ++pos) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b == '\r' && !(pos + 1 < end && text[pos + 1] == '\n')) {
      return TextError{"bare CR not allowed in raw string", pos};
    }
    if (b >= 0x80 && kind == Quoted::ByteStr) {
      return TextError{"non-ASCII character in raw byte string literal", pos};
    }
    if (b == 0 && kind == Quoted::CStr) return TextError{nul_message(), pos};
  }
  return std::nullopt;
}

}  // namespace qm::lexing
