#include "format_string.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "format_spec.hpp"
#include "lex/lex_text.hpp"

namespace qm::tools {

namespace format_grammar {
namespace {

using qm::char_at;

class FormatParser {
 public:
  explicit FormatParser(std::string_view s) : s_(s) {}

  ParsedFormat run() {
    while (pos_ < s_.size() && !out_.fault) {
      char c = s_[pos_];
      if (c == '{') {
        if (peek(1) == '{') {
          pos_ += 2;
        } else {
          placeholder();
        }
      } else if (c == '}') {
        if (peek(1) == '}') {
          pos_ += 2;
        } else {
          FormatFault f;
          f.message = "invalid format string: unmatched `}` found";
          f.begin = pos_;
          f.end = pos_ + 1;
          f.label = "unmatched `}` in format string";
          f.notes.push_back("note: if you intended to print `}`, you can escape it using `}}`");
          out_.fault = std::move(f);
        }
      } else {
        ++pos_;
      }
    }
    return std::move(out_);
  }

 private:
  char peek(std::size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  std::size_t char_len_at(std::size_t p) const {
    qm::Char c = char_at(s_, p);
    return c.len == 0 ? 1 : c.len;
  }

  // Identifier characters as the compiler's format parser takes them.
  static bool is_name_char(qm::Char c, bool first) {
    return first ? qm::lexing::is_ident_start(c.code) : qm::lexing::is_ident_continue(c.code);
  }

  std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - s_.data()); }

  // The value of digits; a fault when they do not fit a `usize`.
  std::size_t integer(qm::TextRange digits) {
    std::size_t value = 0;
    bool overflow = false;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    for (const char* p = digits.begin; p < digits.end; ++p) {
      std::size_t d = static_cast<std::size_t>(*p - '0');
      if (value > (kMax - d) / 10) overflow = true;
      value = overflow ? kMax : value * 10 + d;
    }
    if (overflow && !out_.fault) {
      FormatFault f;
      f.message =
          "invalid format string: integer `" + std::string(digits.begin, digits.end) +
          "` does not fit into the type `usize` whose range is `0..=" + std::to_string(kMax) + "`";
      f.begin = offset(digits.begin);
      f.end = offset(digits.end);
      f.label = "integer out of range";
      out_.fault = std::move(f);
    }
    return value;
  }

  // `N$` or `name$`; a plain count is no reference. `.*` names the next
  // argument, from its `.`.
  std::optional<ArgRef> reference(const qm::FormatCount& c) {
    using Kind = qm::FormatCount::Kind;
    switch (c.kind) {
      case Kind::None:
        return std::nullopt;
      case Kind::Literal:
        integer(c.text);
        return std::nullopt;
      case Kind::Index:
        return ArgRef{
            ArgRef::Kind::Index, integer(c.text), {}, offset(c.text.begin), offset(c.end)};
      case Kind::Name:
        return ArgRef{ArgRef::Kind::Name, 0, std::string(c.text.begin, c.text.end),
                      offset(c.text.begin), offset(c.end)};
      case Kind::Next:
        return ArgRef{ArgRef::Kind::Next, 0, {}, offset(c.text.begin) - 1, offset(c.end)};
    }
    return std::nullopt;
  }

  void fault_at_cursor(std::size_t opening, bool in_spec) {
    FormatFault f;
    f.opening = opening;
    f.notes.push_back("note: if you intended to print `{`, you can escape it using `{{`");
    if (pos_ >= s_.size()) {
      f.message = "invalid format string: expected `}` but string was terminated";
      f.begin = opening;
      f.end = opening + 1;
      f.label = "this `{` is never closed";
      f.opening.reset();
      out_.fault = std::move(f);
      return;
    }
    std::size_t len = char_len_at(pos_);
    std::string found(s_.substr(pos_, len));
    f.begin = pos_;
    f.end = pos_ + len;
    char c = s_[pos_];
    if (in_spec && (c == '<' || c == '^' || c == '>')) {
      f.message =
          "invalid format string: expected alignment specifier after `:` in format string; "
          "example: `{:>?}`";
      f.label = "alignment goes right after `:`, or after one fill character";
      f.notes.clear();
    } else {
      f.message = "invalid format string: expected `}`, found `" + found + "`";
      f.label = "expected `}` in format string";
    }
    out_.fault = std::move(f);
  }

  void underscore_fault(std::size_t at) {
    FormatFault f;
    f.message = "invalid format string: invalid argument name `_`";
    f.begin = at;
    f.end = at + 1;
    f.label = "invalid argument name in format string";
    f.notes.push_back("note: argument name cannot be a single underscore");
    out_.fault = std::move(f);
  }

  // `{r#name}`: the shorthand reads it, the format parser does not.
  bool raw_identifier_fault(const qm::FormatPlaceholder& read) {
    const std::size_t arg_start = offset(read.argument.begin);
    std::size_t p = offset(read.argument.end);
    if (read.argument.end - read.argument.begin != 1 || *read.argument.begin != 'r' ||
        peek_at(p) != '#' || p + 1 >= s_.size() ||
        !qm::lexing::is_ident_start(char_at(s_, p + 1).code)) {
      return false;
    }
    p += 1 + char_len_at(p + 1);
    while (p < s_.size() && qm::lexing::is_ident_continue(char_at(s_, p).code)) {
      p += char_len_at(p);
    }
    FormatFault f;
    f.message = "invalid format string: raw identifiers are not supported";
    f.begin = arg_start;
    f.end = p;
    f.label = "raw identifier used here in format string";
    f.notes.emplace_back(
        "note: identifiers in format strings can be keywords and don't need to be prefixed "
        "with `r#`");
    out_.fault = std::move(f);
    return true;
  }

  char peek_at(std::size_t p) const { return p < s_.size() ? s_[p] : '\0'; }

  void placeholder() {
    Placeholder p;
    p.begin = pos_;
    const char* base = s_.data();
    const qm::FormatPlaceholder read =
        qm::read_format_placeholder(base + pos_ + 1, base + s_.size(), is_name_char);
    using Stop = qm::FormatPlaceholder::Stop;
    if (raw_identifier_fault(read)) return;
    const std::size_t arg_start = offset(read.argument.begin);
    const std::size_t arg_end = offset(read.argument.end);
    if (read.argument_is_index) {
      p.value = ArgRef{ArgRef::Kind::Index, integer(read.argument), {}, arg_start, arg_end};
    } else if (arg_end > arg_start && read.stop != Stop::Underscore) {
      p.value = ArgRef{ArgRef::Kind::Name, 0, std::string(read.argument.begin, read.argument.end),
                       arg_start, arg_end};
    }
    if (out_.fault) return;
    if (read.stop == Stop::Underscore && read.at == read.argument.begin) {
      underscore_fault(arg_start);
      return;
    }
    p.width = reference(read.width);
    if (out_.fault) return;
    p.precision = reference(read.precision);
    if (out_.fault) return;
    if (read.stop == Stop::Underscore) {
      underscore_fault(offset(read.at));
      return;
    }
    pos_ = offset(read.at);
    if (read.stop == Stop::Unexpected) {
      fault_at_cursor(p.begin, read.has_spec);
      return;
    }
    p.trait_begin = offset(read.trait.begin);
    p.trait_end = offset(read.trait.end);
    p.trait = std::string(read.trait.begin, read.trait.end);
    p.end = ++pos_;
    if (p.value.kind == ArgRef::Kind::Next) {
      p.value.begin = p.begin;
      p.value.end = p.end;
    }
    out_.placeholders.push_back(std::move(p));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  ParsedFormat out_;
};

}  // namespace
}  // namespace format_grammar

ParsedFormat parse_format_string(std::string_view s) {
  return format_grammar::FormatParser(s).run();
}

bool is_format_trait(std::string_view trait) {
  static constexpr std::array<std::string_view, 11> kTraits = {"",  "?", "x?", "X?", "e", "E",
                                                               "o", "p", "b",  "x",  "X"};
  for (std::string_view t : kTraits) {
    if (t == trait) return true;
  }
  return false;
}

std::string format_traits_note() {
  return "note: the format traits are `` (Display), `?` (Debug), `x?` and `X?` (Debug in hex), "
         "`e` (LowerExp), `E` (UpperExp), `o` (Octal), `p` (Pointer), `b` (Binary), "
         "`x` (LowerHex) and `X` (UpperHex)";
}

}  // namespace qm::tools
