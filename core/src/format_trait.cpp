#include "format_trait.hpp"

#include "attr.hpp"
#include "format_spec.hpp"
#include "syntax/error.hpp"
#include "syntax/lang.hpp"
#include "syntax/str.hpp"
#include "syntax/utf8.hpp"

namespace qm {
// Named, so that a unit of several core files keeps these helpers
// apart from other files' file-local ones.
namespace trait_scan {
namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Characters outside ASCII that no identifier holds: Latin-1 punctuation and
// symbols, general punctuation, currency, arrows to miscellaneous symbols,
// emoji. The rest is taken as a letter, which errs towards reading a name
// that the compiler would cut short; its own error then differs in wording
// only.
bool is_symbol(char32_t c) {
  if (in(c, 0x80, 0xBF)) return c != 0xAA && c != 0xB5 && c != 0xB7 && c != 0xBA;
  if (c == 0xD7 || c == 0xF7) return true;
  if (in(c, 0x2000, 0x206F)) return c != 0x200C && c != 0x200D && c != 0x203F && c != 0x2040;
  return in(c, 0x20A0, 0x20CF) || in(c, 0x2190, 0x2BFF) || in(c, 0x1F000, 0x1FAFF);
}

// Identifier characters as the format parser takes them. White space never
// belongs to a name: it may stand between a name and its `}`.
bool is_name_char(Char c, bool first) {
  if (c.code < 0x80) {
    const char a = static_cast<char>(c.code);
    return (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || a == '_' ||
           (!first && a >= '0' && a <= '9');
  }
  // A combining mark or a middle dot may continue a name but not start one.
  if (first && (c.code == 0xB7 || in(c.code, 0x300, 0x36F))) return false;
  return c.code != kEof && !is_white_space(c.code) && !is_symbol(c.code);
}

bool is_known_trait(TextRange trait) {
  const auto n = trait.end - trait.begin;
  if (n == 0) return true;
  const char c = *trait.begin;
  if (n == 1) {
    return c == '?' || c == 'x' || c == 'X' || c == 'o' || c == 'b' || c == 'e' || c == 'E' ||
           c == 'p';
  }
  return n == 2 && (c == 'x' || c == 'X') && trait.begin[1] == '?';
}

}  // namespace
}  // namespace trait_scan

TextRange find_unknown_format_trait(const char* begin, const char* end) {
  using namespace trait_scan;
  TextRange unknown{end, end};
  for (const char* p = begin; p < end;) {
    if (*p == '{' && p + 1 < end && p[1] == '{') {
      p += 2;
    } else if (*p == '{') {
      const FormatPlaceholder read = read_format_placeholder(p + 1, end, is_name_char);
      if (read.stop != FormatPlaceholder::Stop::Closed) return TextRange{end, end};
      if (unknown.begin == end && !is_known_trait(read.trait)) unknown = read.trait;
      p = read.at + 1;
    } else if (*p == '}') {
      if (p + 1 == end || p[1] != '}') return TextRange{end, end};
      p += 2;
    } else {
      ++p;
    }
  }
  return unknown;
}

bool has_unknown_format_trait(const Display& record, Error& error) {
  const Str& text = record.format_literal.value;
  const TextRange trait = find_unknown_format_trait(text.data(), text.data() + text.size());
  if (trait.begin == trait.end) return false;
  Str message = "unknown format trait `";
  message.append(StrView(trait.begin, static_cast<std::size_t>(trait.end - trait.begin)));
  message += '`';
  error = error_at(record.format_literal.span, qm::move(message));
  return true;
}

}  // namespace qm
