#include "format_spec.hpp"

#include "syntax/lang.hpp"
#include "syntax/str.hpp"

namespace qm {
// Named, so that a unit of several core files keeps these helpers
// apart from other files' file-local ones.
namespace spec_reading {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_align(char c) { return c == '<' || c == '^' || c == '>'; }

Char char_at(const char* p, const char* end) {
  return qm::char_at(StrView(p, static_cast<std::size_t>(end - p)), 0);
}

// A byte that starts no valid sequence counts as one character.
const char* after_char(const char* p, const char* end) {
  const Char c = char_at(p, end);
  return p + (c.len == 0 ? 1 : c.len);
}

class Reader {
 public:
  Reader(const char* end, NameCharTest is_name_char) : end_(end), is_name_char_(is_name_char) {}

  FormatPlaceholder run(const char* p) {
    FormatPlaceholder out;
    out.argument = TextRange{p, p};
    out.trait = TextRange{p, p};
    if (p < end_ && is_digit(*p)) {
      out.argument_is_index = true;
      out.argument.end = p = skip_digits(p);
    } else {
      out.argument.end = p = name_end(p);
      if (is_underscore(out.argument)) return stop(out, FormatPlaceholder::Stop::Underscore, p - 1);
    }
    p = skip_white_space(p);
    if (p < end_ && *p == ':') {
      out.has_spec = true;
      p = spec(p + 1, out);
      if (out.stop == FormatPlaceholder::Stop::Underscore) return out;
      p = skip_white_space(p);
    }
    if (p < end_ && *p == '}') return stop(out, FormatPlaceholder::Stop::Closed, p);
    return stop(out, FormatPlaceholder::Stop::Unexpected, p);
  }

 private:
  static FormatPlaceholder& stop(FormatPlaceholder& out, FormatPlaceholder::Stop how,
                                 const char* at) {
    out.stop = how;
    out.at = at;
    return out;
  }

  const char* skip_digits(const char* p) const {
    while (p < end_ && is_digit(*p)) ++p;
    return p;
  }

  // The end of the name at `p`; `p` itself when none starts there.
  const char* name_end(const char* p) const {
    for (bool first = true; p < end_; first = false) {
      const Char c = char_at(p, end_);
      if (c.code == kEof || !is_name_char_(c, first)) break;
      p += c.len;
    }
    return p;
  }

  static bool is_underscore(TextRange r) { return r.end - r.begin == 1 && *r.begin == '_'; }

  const char* skip_white_space(const char* p) const {
    while (p < end_) {
      const Char c = char_at(p, end_);
      if (c.code == kEof || !is_white_space(c.code)) break;
      p += c.len;
    }
    return p;
  }

  // Digits with an optional `$`, or a name with a `$`; a name without one
  // is no count, and is read again as the trait. False for the name `_`,
  // which the compiler refuses wherever it reads a name.
  bool count(const char* p, FormatCount& out, const char*& at) const {
    out = FormatCount{};
    out.end = p;
    if (p < end_ && is_digit(*p)) {
      const char* digits = skip_digits(p);
      out.text = TextRange{p, digits};
      const bool indexed = digits < end_ && *digits == '$';
      out.kind = indexed ? FormatCount::Kind::Index : FormatCount::Kind::Literal;
      out.end = indexed ? digits + 1 : digits;
      return true;
    }
    const TextRange name{p, name_end(p)};
    if (is_underscore(name)) {
      at = p;
      return false;
    }
    if (name.end != p && name.end < end_ && *name.end == '$') {
      out.kind = FormatCount::Kind::Name;
      out.text = name;
      out.end = name.end + 1;
    }
    return true;
  }

  // After the `:`: fill and alignment, sign, `#`, `0`, width, precision,
  // then the trait. The position past what it read.
  const char* spec(const char* p, FormatPlaceholder& out) const {
    if (p < end_) {
      // Any one character fills when an alignment follows it.
      const char* after_fill = after_char(p, end_);
      if (after_fill < end_ && is_align(*after_fill)) {
        p = after_fill + 1;
      } else if (is_align(*p)) {
        ++p;
      }
    }
    if (p < end_ && (*p == '+' || *p == '-')) ++p;
    if (p < end_ && *p == '#') ++p;
    const char* fault = nullptr;
    if (p + 1 < end_ && p[0] == '0' && p[1] == '$') {
      // A width argument rather than the zero flag.
      out.width = FormatCount{FormatCount::Kind::Index, TextRange{p, p + 1}, p + 2};
    } else {
      if (p < end_ && *p == '0') ++p;
      if (!count(p, out.width, fault))
        return stop(out, FormatPlaceholder::Stop::Underscore, fault).at;
    }
    p = out.width.end;
    if (p < end_ && *p == '.') {
      ++p;
      if (p < end_ && *p == '*') {
        out.precision = FormatCount{FormatCount::Kind::Next, TextRange{p, p + 1}, p + 1};
      } else if (!count(p, out.precision, fault)) {
        return stop(out, FormatPlaceholder::Stop::Underscore, fault).at;
      }
      p = out.precision.end;
    }
    out.trait.begin = p;
    if (p < end_ && (*p == 'x' || *p == 'X')) {
      ++p;
      if (p < end_ && *p == '?') ++p;
    } else if (p < end_ && *p == '?') {
      ++p;
    } else {
      p = name_end(p);
    }
    out.trait.end = p;
    if (is_underscore(out.trait)) return stop(out, FormatPlaceholder::Stop::Underscore, p - 1).at;
    return p;
  }

  const char* end_;
  NameCharTest is_name_char_;
};

}  // namespace
}  // namespace spec_reading

FormatPlaceholder read_format_placeholder(const char* p, const char* end,
                                          NameCharTest is_name_char) {
  return spec_reading::Reader(end, is_name_char).run(p);
}

}  // namespace qm
