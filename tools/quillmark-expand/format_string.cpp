/*
 * Parses a Rust format string into its placeholders, or stops at the first fault with a message
 * and a byte range. One cursor moves forward through the text: run() steps over literal text and
 * doubled braces, placeholder() reads the argument, and spec() reads what follows the colon, with
 * count() for width and precision. The fault in `out_` doubles as the stop signal, so callers
 * check it after each step that can set one. Trait names are taken as written; is_format_trait is
 * the separate test for them.
 */
#include "format_string.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "lex/lex_text.hpp"

namespace qmx {

namespace format_grammar {
namespace {

using qm::char_at;

class FormatParser {
 public:
  // The parser keeps a view, so the text must outlive it.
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
        // Moving by single bytes is enough here, because in UTF-8 no byte of a multi-byte
        // character equals a brace.
        ++pos_;
      }
    }
    // Moves the result out, so a parser is good for one run.
    return std::move(out_);
  }

 private:
  // The null character stands for the end of the text; callers compare only with other characters,
  // so the two cases need no telling apart.
  char peek(std::size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  bool consume(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::size_t char_len_at(std::size_t p) const {
    qm::Char c = char_at(s_, p);
    // At least 1, so that the cursor advances even over a byte that does not decode.
    return c.len == 0 ? 1 : c.len;
  }

  // An identifier, as the compiler's format parser takes one.
  std::string_view word() {
    std::size_t start = pos_;
    // Returns an empty view and leaves the cursor in place when no identifier starts here.
    if (pos_ >= s_.size() || !qm::lexing::is_ident_start(char_at(s_, pos_).code)) return {};
    pos_ += char_len_at(pos_);
    while (pos_ < s_.size() && qm::lexing::is_ident_continue(char_at(s_, pos_).code)) {
      pos_ += char_len_at(pos_);
    }
    return s_.substr(start, pos_ - start);
  }

  bool is_digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }

  // Digits at the cursor; a fault when they do not fit a `usize`.
  std::size_t integer() {
    std::size_t start = pos_;
    std::size_t value = 0;
    bool overflow = false;
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    while (is_digit()) {
      std::size_t d = static_cast<std::size_t>(s_[pos_] - '0');
      // Tests value * 10 + d against the maximum without computing it. With 64 bits,
      // 1844674407370955161 followed by 5 just fits, while a following 6 lowers the bound to
      // 1844674407370955160 and overflows. The loop still takes the remaining digits, so the fault
      // covers the whole number.
      if (value > (kMax - d) / 10) overflow = true;
      value = overflow ? kMax : value * 10 + d;
      ++pos_;
    }
    if (overflow && !out_.fault) {
      FormatFault f;
      f.message =
          "invalid format string: integer `" + std::string(s_.substr(start, pos_ - start)) +
          "` does not fit into the type `usize` whose range is `0..=" + std::to_string(kMax) + "`";
      f.begin = start;
      f.end = pos_;
      f.label = "integer out of range";
      out_.fault = std::move(f);
    }
    return value;
  }

  // `N$`, `name$` or a plain count; a plain count is no reference.
  std::optional<ArgRef> count() {
    std::size_t start = pos_;
    if (is_digit()) {
      std::size_t n = integer();
      if (consume('$')) return ArgRef{ArgRef::Kind::Index, n, {}, start, pos_};
      // The digits stay consumed: in `{:5}` the width needs no argument, and parsing goes on after
      // it.
      return std::nullopt;
    }
    std::string_view w = word();
    if (!w.empty() && consume('$')) {
      return ArgRef{ArgRef::Kind::Name, 0, std::string(w), start, pos_};
    }
    // A word without `$` is the trait, not a count. For `{:x}` the cursor goes back to `x` so that
    // spec() can read it again.
    pos_ = start;
    return std::nullopt;
  }

  // Expects the cursor on the character that stands where the closing brace should be, or at the
  // end of the text.
  void fault_at_cursor(std::size_t opening, bool in_spec) {
    FormatFault f;
    f.opening = opening;
    f.notes.push_back("note: if you intended to print `{`, you can escape it using `{{`");
    if (pos_ >= s_.size()) {
      f.message = "invalid format string: expected `}` but string was terminated";
      f.begin = opening;
      f.end = opening + 1;
      f.label = "this `{` is never closed";
      // The range already marks the opening brace, so pointing to it a second time is dropped.
      f.opening.reset();
      out_.fault = std::move(f);
      return;
    }
    std::size_t len = char_len_at(pos_);
    std::string found(s_.substr(pos_, len));
    f.begin = pos_;
    f.end = pos_ + len;
    char c = s_[pos_];
    // Reached when alignment comes too late: in `{:10<}` the 10 is taken as the width and `<` is
    // left over. Advice on escaping the brace would not help, so the note is cleared.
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

  void spec(Placeholder& p) {
    // Fill and alignment: any one character may fill.
    auto is_align = [](char c) { return c == '<' || c == '^' || c == '>'; };
    if (pos_ < s_.size()) {
      std::size_t fill_len = char_len_at(pos_);
      // Looks at the second character first, because an alignment sign may itself be the fill: in
      // `{:>>5}` the first `>` fills and the second aligns. The fill may take several bytes, hence
      // its measured length.
      if (pos_ + fill_len < s_.size() && is_align(s_[pos_ + fill_len])) {
        pos_ += fill_len + 1;
      } else if (is_align(s_[pos_])) {
        ++pos_;
      }
    }
    if (!consume('+')) consume('-');
    consume('#');
    bool have_width = false;
    if (pos_ < s_.size() && s_[pos_] == '0') {
      // A zero is the padding flag unless `$` follows: `{:0$}` takes its width from argument 0,
      // while `{:05}` is the flag and then width 5.
      if (peek(1) == '$') {
        p.width = ArgRef{ArgRef::Kind::Index, 0, {}, pos_, pos_ + 2};
        pos_ += 2;
        have_width = true;
      } else {
        ++pos_;
      }
    }
    if (!have_width) p.width = count();
    if (out_.fault) return;
    if (consume('.')) {
      if (pos_ < s_.size() && s_[pos_] == '*') {
        // Takes its precision from the next argument. The range includes the dot, so in `{:.*}` it
        // is 2 to 4.
        p.precision = ArgRef{ArgRef::Kind::Next, 0, {}, pos_ - 1, pos_ + 1};
        ++pos_;
      } else {
        p.precision = count();
        if (out_.fault) return;
      }
    }
    p.trait_begin = pos_;
    // Only `?` may follow `x` or `X`; the rest of a longer word such as `xyz` is left for
    // placeholder() to report. Other words are taken whole, known or not.
    if (consume('x') || consume('X')) {
      consume('?');
    } else if (!consume('?')) {
      word();
    }
    // Without a trait, begin and end are equal and mark where one would stand.
    p.trait_end = pos_;
    p.trait = std::string(s_.substr(p.trait_begin, p.trait_end - p.trait_begin));
  }

  void placeholder() {
    Placeholder p;
    p.begin = pos_;
    ++pos_;
    std::size_t arg_start = pos_;
    if (is_digit()) {
      std::size_t n = integer();
      p.value = ArgRef{ArgRef::Kind::Index, n, {}, arg_start, pos_};
    } else {
      std::string_view w = word();
      if (w == "_") {
        FormatFault f;
        f.message = "invalid format string: invalid argument name `_`";
        f.begin = arg_start;
        f.end = pos_;
        f.label = "invalid argument name in format string";
        f.notes.push_back("note: argument name cannot be a single underscore");
        out_.fault = std::move(f);
        return;
      }
      // The cursor moves past `#` and the identifier, so for `{r#type}` the fault covers all of
      // `r#type`. If no identifier follows `#`, `r` is an ordinary name and the `#` is reported as
      // unexpected.
      if (w == "r" && peek(0) == '#' && pos_ + 1 < s_.size() &&
          qm::lexing::is_ident_start(char_at(s_, pos_ + 1).code)) {
        ++pos_;
        word();
        FormatFault f;
        f.message = "invalid format string: raw identifiers are not supported";
        f.begin = arg_start;
        f.end = pos_;
        f.label = "raw identifier used here in format string";
        f.notes.emplace_back(
            "note: identifiers in format strings can be keywords and don't need to be prefixed "
            "with `r#`");
        out_.fault = std::move(f);
        return;
      }
      if (!w.empty()) p.value = ArgRef{ArgRef::Kind::Name, 0, std::string(w), arg_start, pos_};
    }
    // Set here if the argument number was too large.
    if (out_.fault) return;
    bool in_spec = consume(':');
    if (in_spec) spec(p);
    if (out_.fault) return;
    // Space is allowed before the closing brace, as in `{0 }`.
    while (pos_ < s_.size() && qm::is_white_space(char_at(s_, pos_).code)) {
      pos_ += char_len_at(pos_);
    }
    if (!consume('}')) {
      fault_at_cursor(p.begin, in_spec);
      return;
    }
    p.end = pos_;
    // No digits or name gave this argument a range of its own, so it gets that of the whole
    // placeholder, braces included: 0 to 2 for a leading `{}`.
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

// Exact and case-sensitive; the empty name is Display. A placeholder such as `{:foo}` parses
// without a fault and is told apart only here.
bool is_format_trait(std::string_view trait) {
  static constexpr std::array<std::string_view, 11> kTraits = {"",  "?", "x?", "X?", "e", "E",
                                                               "o", "p", "b",  "x",  "X"};
  for (std::string_view t : kTraits) {
    if (t == trait) return true;
  }
  return false;
}

// Names the same traits as the table in is_format_trait; a change to one needs the same change in
// the other.
std::string format_traits_note() {
  return "note: the format traits are `` (Display), `?` (Debug), `x?` and `X?` (Debug in hex), "
         "`e` (LowerExp), `E` (UpperExp), `o` (Octal), `p` (Pointer), `b` (Binary), "
         "`x` (LowerHex) and `X` (UpperHex)";
}

}  // namespace qmx
