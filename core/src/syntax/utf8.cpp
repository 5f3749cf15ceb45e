/*
 * Decodes, validates and encodes UTF-8 one code point at a time. The decoder expects a lead byte
 * of 0x80 or above, since char_at answers for ASCII and for the end itself. The validator steps
 * through the text with char_at and stops at the first kEof. The encoder shares no state with
 * either.
 */
#include "utf8.hpp"

#include "str.hpp"

namespace qm {

Char multibyte_char_at(StrView text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  std::uint32_t len;
  char32_t code;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return {kEof, 1};
  }
  if (pos + len > text.size()) return {kEof, 1};
  for (std::uint32_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return {kEof, 1};
    code = (code << 6) | (b & 0x3F);
  }
  // Each length has a smallest code it may hold: C0 80 decodes to 0, below 0x80, so it is refused
  // as overlong.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {kEof, 1};
  return {code, len};
}

std::size_t first_invalid_utf8(StrView text) {
  for (std::size_t p = 0; p < text.size();) {
    const Char c = char_at(text, p);
    // p is below the size here, so kEof can only mean a bad sequence, not the end.
    if (c.code == kEof) return p;
    p += c.len;
  }
  return text.size();
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

void append_utf8(char32_t cp, Str& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace qm
