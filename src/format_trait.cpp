#include "format_trait.hpp"

#include "attr.hpp"
#include "syntax/error.hpp"
#include "syntax/lang.hpp"
#include "syntax/str.hpp"
#include "syntax/utf8.hpp"

namespace qm {
// Named, so that a unit of several core files keeps these helpers
// apart from other files' file-local ones.
namespace trait_scan {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_align(char c) { return c == '<' || c == '^' || c == '>'; }
bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

Char char_at(const char* p, const char* end) {
  return qm::char_at(StrView(p, static_cast<std::size_t>(end - p)), 0);
}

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
    return (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || a == '_' || (!first && is_digit(a));
  }
  // A combining mark or a middle dot may continue a name but not start one.
  if (first && (c.code == 0xB7 || in(c.code, 0x300, 0x36F))) return false;
  return c.code != kEof && !is_white_space(c.code) && !is_symbol(c.code);
}

// The end of the name at `p`; `p` itself when none starts there.
const char* name_end(const char* p, const char* end) {
  for (bool first = true; p < end; first = false) {
    const Char c = char_at(p, end);
    if (!is_name_char(c, first)) break;
    p += c.len;
  }
  return p;
}

bool is_underscore(const char* begin, const char* end) { return end - begin == 1 && *begin == '_'; }

const char* skip_white_space(const char* p, const char* end) {
  while (p < end) {
    const Char c = char_at(p, end);
    if (c.code == kEof || !is_white_space(c.code)) break;
    p += c.len;
  }
  return p;
}

const char* skip_digits(const char* p, const char* end) {
  while (p < end && is_digit(*p)) ++p;
  return p;
}

// A width or a precision: digits with an optional `$`, or a name with a `$`;
// a name without one is no count and is read again as the trait. Null for
// the name `_`, which the compiler refuses wherever it reads a name.
const char* scan_count(const char* p, const char* end) {
  if (p < end && is_digit(*p)) {
    p = skip_digits(p, end);
    return p < end && *p == '$' ? p + 1 : p;
  }
  const char* name = name_end(p, end);
  if (is_underscore(p, name)) return nullptr;
  return name != p && name < end && *name == '$' ? name + 1 : p;
}

// After the `:`: fill and alignment, sign, `#`, `0`, width, precision, then
// the trait, which `trait` receives. Null at a syntax fault.
const char* scan_spec(const char* p, const char* end, TextRange& trait) {
  if (p < end) {
    // Any one character fills when an alignment follows it.
    const char* after_fill = p + char_at(p, end).len;
    if (after_fill < end && is_align(*after_fill)) {
      p = after_fill + 1;
    } else if (is_align(*p)) {
      ++p;
    }
  }
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p < end && *p == '#') ++p;
  if (p + 1 < end && p[0] == '0' && p[1] == '$') {
    // A width argument rather than the zero flag.
    p += 2;
  } else {
    if (p < end && *p == '0') ++p;
    p = scan_count(p, end);
  }
  if (p == nullptr) return nullptr;
  if (p < end && *p == '.') {
    ++p;
    p = p < end && *p == '*' ? p + 1 : scan_count(p, end);
    if (p == nullptr) return nullptr;
  }
  trait.begin = p;
  if (p < end && (*p == 'x' || *p == 'X')) {
    ++p;
    if (p < end && *p == '?') ++p;
  } else if (p < end && *p == '?') {
    ++p;
  } else {
    p = name_end(p, end);
    if (is_underscore(trait.begin, p)) return nullptr;
  }
  trait.end = p;
  return p;
}

// After a placeholder's `{`: the position past its `}`, or null at a syntax
// fault. `trait` receives the trait as written, empty without a spec.
const char* scan_placeholder(const char* p, const char* end, TextRange& trait) {
  trait = TextRange{p, p};
  if (p < end && is_digit(*p)) {
    p = skip_digits(p, end);
  } else {
    const char* name = name_end(p, end);
    if (is_underscore(p, name)) return nullptr;
    p = name;
  }
  p = skip_white_space(p, end);
  if (p < end && *p == ':') p = scan_spec(p + 1, end, trait);
  if (p == nullptr) return nullptr;
  p = skip_white_space(p, end);
  return p < end && *p == '}' ? p + 1 : nullptr;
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
      TextRange trait;
      p = scan_placeholder(p + 1, end, trait);
      if (p == nullptr) return TextRange{end, end};
      if (unknown.begin == end && !is_known_trait(trait)) unknown = trait;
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
