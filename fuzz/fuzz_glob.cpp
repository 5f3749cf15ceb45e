// Fuzzes the member glob matcher: a pattern, a newline, then a name, and a
// first byte for the options. Whatever compiles is matched, and, when the
// pair is small enough for it, compared with a matcher that tries every
// split of the name at every star, as the glob crate's own does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/glob.hpp"
#include "syntax/utf8.hpp"

namespace {

using qm::tools::GlobOptions;
using qm::tools::is_path_separator;

// What one pattern element takes: Char, Any, Within and Except exactly one character of the name,
// Star and Recursive a run that may be empty.
enum class Kind { Char, Any, Star, Recursive, Within, Except };
// `c` matters for Char alone and `set` for Within and Except, as inclusive ranges; a single
// character is a range with equal ends.
struct Token {
  explicit Token(Kind k, char32_t ch = 0) : kind(k), c(ch) {}
  Kind kind;
  char32_t c;
  std::vector<std::pair<char32_t, char32_t>> set;
};

// Inside the loop kEof cannot mean the end of the text, so it is taken as undecodable bytes and
// the whole string is given up.
std::optional<std::u32string> decode(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    qm::Char ch = qm::char_at(qm::StrView(text.data(), text.size()), i);
    if (ch.code == qm::kEof) return std::nullopt;
    out += ch.code;
    i += ch.len;
  }
  return out;
}

// The crate's reading of a pattern that it accepts.
std::vector<Token> tokens_of(const std::u32string& p) {
  // The pattern must have compiled first: the search for `]` below has no bound of its own.
  std::vector<Token> out;
  for (std::size_t i = 0; i < p.size();) {
    if (p[i] == '?') {
      out.emplace_back(Kind::Any);
      ++i;
    } else if (p[i] == '*') {
      std::size_t old = i;
      while (i < p.size() && p[i] == '*') ++i;
      if (i - old == 1) {
        out.emplace_back(Kind::Star);
        continue;
      }
      if (i < p.size()) ++i;
      if (out.empty() || out.back().kind != Kind::Recursive || out.size() == 1) {
        out.emplace_back(Kind::Recursive);
      }
    } else if (p[i] == '[') {
      bool except = p[i + 1] == '!';
      std::size_t from = except ? i + 2 : i + 1;
      // The search starts after the first member, so a `]` there is a member: `[]]` has `from` 1
      // and `close` 2.
      std::size_t close = from + 1;
      while (p[close] != ']') ++close;
      Token t(except ? Kind::Except : Kind::Within);
      for (std::size_t k = from; k < close;) {
        // A dash needs a character on both sides to form a range: `[a-c-]` gives a to c, then,
        // with k at 4 and `close` at 5, a lone dash.
        if (k + 3 <= close && p[k + 1] == '-') {
          t.set.emplace_back(p[k], p[k + 2]);
          k += 3;
        } else {
          t.set.emplace_back(p[k], p[k]);
          ++k;
        }
      }
      out.push_back(t);
      i = close + 1;
    } else {
      out.emplace_back(Kind::Char, p[i]);
      ++i;
    }
  }
  return out;
}

char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Case is folded for ASCII only; other characters must be equal even when case is ignored.
bool eq(char32_t a, char32_t b, const GlobOptions& o) {
  if (!o.case_sensitive && a < 0x80 && b < 0x80) return lower(a) == lower(b);
  return a == b;
}

bool in_set(const Token& t, char32_t c, const GlobOptions& o) {
  for (auto [first, last] : t.set) {
    if (first == last ? eq(c, first, o) : c >= first && c <= last) return true;
    // A range is folded only when both ends are ASCII letters, so `[a-f]` takes `C` when case is
    // ignored.
    bool letters =
        lower(first) >= 'a' && lower(first) <= 'z' && lower(last) >= 'a' && lower(last) <= 'z';
    if (first != last && !o.case_sensitive && c < 0x80 && letters && lower(c) >= lower(first) &&
        lower(c) <= lower(last)) {
      return true;
    }
  }
  return false;
}

// SubFails lets an enclosing star try a longer run. AllFail means the name ran out while a token
// still needed a character, which no longer run can mend, so stars pass it straight up.
enum class Result { Match, SubFails, AllFail };

// The crate's `matches_from`, backtracking and all.
Result reference(const std::vector<Token>& tokens, std::size_t ti, const std::u32string& name,
                 std::size_t at, bool follows_separator, const GlobOptions& o) {
  for (; ti < tokens.size(); ++ti) {
    const Token& t = tokens[ti];
    if (t.kind == Kind::Star || t.kind == Kind::Recursive) {
      // The empty run is tried first, then one more character at a time.
      Result r = reference(tokens, ti + 1, name, at, follows_separator, o);
      if (r != Result::SubFails) return r;
      while (at < name.size()) {
        char32_t c = name[at++];
        if (follows_separator && o.require_literal_leading_dot && c == '.') {
          return Result::SubFails;
        }
        follows_separator = is_path_separator(c);
        if (t.kind == Kind::Recursive && !follows_separator) continue;
        if (t.kind == Kind::Star && o.require_literal_separator && follows_separator) {
          return Result::SubFails;
        }
        r = reference(tokens, ti + 1, name, at, follows_separator, o);
        if (r != Result::SubFails) return r;
      }
      // The run has reached the end of the name, which is how a final `**` matches `a`.
      continue;
    }
    if (at == name.size()) return Result::AllFail;
    char32_t c = name[at++];
    bool sep = is_path_separator(c);
    bool ok;
    // Char is exempt: a separator or leading dot spelled out in the pattern still matches.
    if (t.kind != Kind::Char &&
        ((o.require_literal_separator && sep) ||
         (follows_separator && o.require_literal_leading_dot && c == '.'))) {
      ok = false;
    } else if (t.kind == Kind::Any) {
      ok = true;
    } else if (t.kind == Kind::Within) {
      ok = in_set(t, c, o);
    } else if (t.kind == Kind::Except) {
      ok = !in_set(t, c, o);
    } else {
      ok = eq(c, t.c, o);
    }
    if (!ok) return Result::SubFails;
    follows_separator = sep;
  }
  return at == name.size() ? Result::Match : Result::SubFails;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  GlobOptions o;
  // Bit 0 switches case sensitivity off, the other two switch their option on: 5 ignores case and
  // requires a literal leading dot.
  o.case_sensitive = (data[0] & 1) == 0;
  o.require_literal_separator = (data[0] & 2) != 0;
  o.require_literal_leading_dot = (data[0] & 4) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t newline = rest.find('\n');
  std::string_view pattern = rest.substr(0, newline);
  std::string_view name = newline == std::string_view::npos ? "" : rest.substr(newline + 1);
  std::string error;
  std::optional<qm::tools::GlobPattern> compiled = qm::tools::GlobPattern::compile(pattern, error);
  if (!compiled) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const bool matched = compiled->matches(name, o);
  std::optional<std::u32string> p = decode(pattern);
  std::optional<std::u32string> n = decode(name);
  if (!p || !n) {
    // A name that does not decode must never match.
    if (matched && !n) __builtin_trap();
    return 0;
  }
  std::vector<Token> tokens = tokens_of(*p);
  std::size_t stars = 0;
  for (const Token& t : tokens) stars += t.kind == Kind::Star || t.kind == Kind::Recursive;
  // Backtracking over more would take the fuzzer's time, not find more.
  if (stars > 6 || n->size() > 24) return 0;
  // The start of the name counts as following a separator, so the leading dot rule applies there
  // too.
  const bool expected = reference(tokens, 0, *n, 0, true, o) == Result::Match;
  if (matched != expected) __builtin_trap();
  return 0;
}
