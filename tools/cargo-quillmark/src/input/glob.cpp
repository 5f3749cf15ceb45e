#include "glob.hpp"

#include "syntax/utf8.hpp"

namespace qm::tools {

namespace {

constexpr const char* kErrorWildcards = "wildcards are either regular `*` or recursive `**`";
constexpr const char* kErrorRecursive = "recursive wildcards must form a single path component";
constexpr const char* kErrorRange = "invalid range pattern";

// The characters of `text`; nothing when it is not UTF-8.
std::optional<std::u32string> decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  qm::StrView view(text.data(), text.size());
  for (std::size_t i = 0; i < text.size();) {
    qm::Char ch = qm::char_at(view, i);
    if (ch.code == qm::kEof) return std::nullopt;
    out += ch.code;
    i += ch.len;
  }
  return out;
}

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
bool is_ascii(char32_t c) { return c < 0x80; }
bool is_ascii_letter(char32_t c) { return ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z'; }

bool chars_equal(char32_t a, char32_t b, bool case_sensitive) {
#ifdef _WIN32
  if (is_path_separator(a) && is_path_separator(b)) return true;
#endif
  if (!case_sensitive && is_ascii(a) && is_ascii(b)) return ascii_lower(a) == ascii_lower(b);
  return a == b;
}

std::string syntax_error(std::size_t position, const char* message) {
  return "Pattern syntax error near position " + std::to_string(position) + ": " + message;
}

}  // namespace

bool is_path_separator(char32_t c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

bool has_glob_characters(std::string_view pattern) {
  return pattern.find_first_of("*?[") != std::string_view::npos;
}

std::optional<GlobPattern> GlobPattern::compile(std::string_view pattern, std::string& error) {
  std::optional<std::u32string> decoded = decode(pattern);
  if (!decoded) {
    error = "the pattern is not UTF-8";
    return std::nullopt;
  }
  const std::u32string& chars = *decoded;
  // A set's characters, with `a-z` as a range; `-` first or last is itself.
  auto parse_set = [&](std::size_t from, std::size_t to) {
    std::vector<Range> set;
    for (std::size_t k = from; k < to;) {
      if (k + 3 <= to && chars[k + 1] == '-') {
        set.push_back(Range{chars[k], chars[k + 2]});
        k += 3;
      } else {
        set.push_back(Range{chars[k], chars[k]});
        k += 1;
      }
    }
    return set;
  };
  GlobPattern out;
  const std::size_t n = chars.size();
  for (std::size_t i = 0; i < n;) {
    const char32_t c = chars[i];
    if (c == '?') {
      out.tokens_.emplace_back(Token::Kind::AnyChar);
      ++i;
    } else if (c == '*') {
      const std::size_t old = i;
      while (i < n && chars[i] == '*') ++i;
      const std::size_t count = i - old;
      if (count > 2) {
        error = syntax_error(old + 2, kErrorWildcards);
        return std::nullopt;
      }
      if (count == 1) {
        out.tokens_.emplace_back(Token::Kind::AnySequence);
        continue;
      }
      // `**` stands for any number of whole directories.
      if (!(old == 0 || is_path_separator(chars[old - 1]))) {
        error = syntax_error(old - 1, kErrorRecursive);
        return std::nullopt;
      }
      if (i < n && is_path_separator(chars[i])) {
        ++i;
      } else if (i != n) {
        error = syntax_error(i, kErrorRecursive);
        return std::nullopt;
      }
      const std::size_t size = out.tokens_.size();
      if (!(size > 1 && out.tokens_[size - 1].kind == Token::Kind::AnyRecursive)) {
        out.recursive_ = true;
        out.tokens_.emplace_back(Token::Kind::AnyRecursive);
      }
    } else if (c == '[') {
      // `]` right after the opening (or after `[!`) is one of the set.
      const bool except = i + 4 <= n && chars[i + 1] == '!';
      const std::size_t first = except ? i + 2 : i + 1;
      std::size_t close = n;
      if (except || (i + 3 <= n && chars[i + 1] != '!')) {
        for (std::size_t k = first + 1; k < n; ++k) {
          if (chars[k] == ']') {
            close = k;
            break;
          }
        }
      }
      if (close == n) {
        error = syntax_error(i, kErrorRange);
        return std::nullopt;
      }
      Token t(except ? Token::Kind::Except : Token::Kind::Within);
      t.set = parse_set(first, close);
      out.tokens_.push_back(std::move(t));
      i = close + 1;
    } else {
      out.tokens_.emplace_back(Token::Kind::Char, c);
      ++i;
    }
  }
  return out;
}

bool GlobPattern::is_literal() const {
  for (const Token& t : tokens_) {
    if (t.kind != Token::Kind::Char) return false;
  }
  return true;
}

bool GlobPattern::accepts(const Token& t, char32_t c, bool after_separator, const GlobOptions& o) {
  if (t.kind == Token::Kind::Char) return chars_equal(c, t.c, o.case_sensitive);
  if (o.require_literal_separator && is_path_separator(c)) return false;
  if (after_separator && o.require_literal_leading_dot && c == '.') return false;
  if (t.kind == Token::Kind::AnyChar) return true;
  bool in_set = false;
  for (const Range& r : t.set) {
    if (r.first == r.last) {
      in_set = chars_equal(c, r.first, o.case_sensitive);
    } else {
      in_set = c >= r.first && c <= r.last;
      // Letters only: a range such as `[!-@]` keeps its case.
      if (!in_set && !o.case_sensitive && is_ascii(c) && is_ascii_letter(r.first) &&
          is_ascii_letter(r.last)) {
        in_set = ascii_lower(c) >= ascii_lower(r.first) && ascii_lower(c) <= ascii_lower(r.last);
      }
    }
    if (in_set) break;
  }
  return t.kind == Token::Kind::Within ? in_set : !in_set;
}

// The pattern run as a set of positions in it, all at once, one character
// of the name at a time: trying each way that a `*` could split the name in
// turn would take time exponential in the number of stars.
bool GlobPattern::matches(std::string_view name, const GlobOptions& options) const {
  const GlobOptions& o = options;
  std::optional<std::u32string> decoded = decode(name);
  if (!decoded) return false;
  const std::u32string& chars = *decoded;
  const std::size_t states = tokens_.size() + 1;
  // `active[k]`: some reading of the name so far has matched the first k
  // tokens (or is inside token k, a star). `arrived[k]`: one did so without
  // token k taking a character yet, which lets `**` match no directory.
  std::vector<char> active(states, 0);
  std::vector<char> arrived(states, 0);
  std::vector<char> next_active(states, 0);
  std::vector<char> next_arrived(states, 0);
  active[0] = 1;
  arrived[0] = 1;
  // A star may match nothing: the token after it starts here too. `**`
  // hands on only where it begins, where a directory ends, and at the end
  // of the name, which it may take all of.
  auto close_over_empty_matches = [&](bool after_separator) {
    for (std::size_t k = 0; k + 1 < states; ++k) {
      if (active[k] == 0) continue;
      const Token::Kind kind = tokens_[k].kind;
      const bool hands_on =
          kind == Token::Kind::AnySequence ||
          (kind == Token::Kind::AnyRecursive && (arrived[k] != 0 || after_separator));
      if (hands_on) {
        active[k + 1] = 1;
        arrived[k + 1] = 1;
      }
    }
  };
  bool after_separator = true;
  close_over_empty_matches(after_separator);
  for (std::size_t at = 0; at < chars.size(); ++at) {
    const char32_t c = chars[at];
    bool any = false;
    next_active.assign(states, 0);
    next_arrived.assign(states, 0);
    const bool leading_dot = after_separator && o.require_literal_leading_dot && c == '.';
    for (std::size_t k = 0; k + 1 < states; ++k) {
      if (active[k] == 0) continue;
      const Token& t = tokens_[k];
      if (t.kind == Token::Kind::AnySequence || t.kind == Token::Kind::AnyRecursive) {
        const bool crosses = t.kind == Token::Kind::AnySequence && o.require_literal_separator &&
                             is_path_separator(c);
        if (!leading_dot && !crosses) {
          next_active[k] = 1;
          any = true;
        }
      } else if (accepts(t, c, after_separator, o)) {
        next_active[k + 1] = 1;
        next_arrived[k + 1] = 1;
        any = true;
      }
    }
    if (!any) return false;
    active.swap(next_active);
    arrived.swap(next_arrived);
    after_separator = is_path_separator(c);
    close_over_empty_matches(after_separator || at + 1 == chars.size());
  }
  return active[states - 1] != 0;
}

}  // namespace qm::tools
