
#include "literal.hpp"
#include "str.hpp"

namespace qm {

namespace {

// The code point of the character that starts at `at` when it is one that
// the literal spells as an escape: a C1 control, or one of the nine
// characters that change the direction of text, which the compiler's lints
// refuse in a literal, where the user could not see or edit them. Zero for
// every other character.
std::uint32_t hidden_char_at(StrView value, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    return at + k < value.size() ? static_cast<unsigned char>(value[at + k]) : 0u;
  };
  if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return byte(1);
  if (byte(0) != 0xE2) return 0;
  const std::uint32_t code = 0x2000 + ((byte(1) & 0x3Fu) << 6) + (byte(2) & 0x3Fu);
  const bool direction = (byte(1) == 0x80 && byte(2) >= 0xAA && byte(2) <= 0xAE) ||
                         (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
  return direction ? code : 0;
}

}  // namespace

Str string_literal_source(StrView value) {
  Str out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char ch = value[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0xC2) {
      if (const std::uint32_t hidden = hidden_char_at(value, i)) {
        out += "\\u{";
        append_hex(hidden, out);
        out.push_back('}');
        i += hidden < 0x100 ? 1 : 2;
        continue;
      }
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          append_hex(c, out);
          out.push_back('}');
        } else {
          // Bytes of multi-byte UTF-8 sequences pass through whole.
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace qm
