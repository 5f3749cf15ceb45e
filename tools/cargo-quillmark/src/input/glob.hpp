// Shell patterns as cargo reads a workspace's member globs: `?`, `*`, `**`
// as a whole path component, `[...]` and `[!...]` with ranges, with the
// same errors for a malformed pattern. Matching costs at most the
// pattern's length times the name's, whatever the pattern.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tools {

struct GlobOptions {
  bool case_sensitive = true;
  // `*`, `?` and `[...]` never match a path separator.
  bool require_literal_separator = false;
  // A `.` at the start of the name or after a separator only matches a
  // literal `.`.
  bool require_literal_leading_dot = false;
};

class GlobPattern {
 public:
  // The pattern compiled; nothing, with `error` set as cargo words it
  // ("Pattern syntax error near position N: ..."), when it is malformed.
  // Positions count characters from the pattern's start.
  static std::optional<GlobPattern> compile(std::string_view pattern, std::string& error);

  // Whether all of `name` matches. A name that is not UTF-8 matches
  // nothing, as cargo skips such directories.
  bool matches(std::string_view name, const GlobOptions& options = {}) const;

  // Whether the pattern holds no wildcard, so that it names one path.
  bool is_literal() const;
  // Whether the pattern is `**` alone.
  bool is_recursive() const { return recursive_; }

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind : unsigned char { Char, AnyChar, AnySequence, AnyRecursive, Within, Except };
    explicit Token(Kind k, char32_t ch = 0) : kind(k), c(ch) {}
    Kind kind;
    char32_t c;
    std::vector<Range> set;
  };

  static bool accepts(const Token& t, char32_t c, bool after_separator, const GlobOptions& o);

  std::vector<Token> tokens_;
  bool recursive_ = false;
};

// Whether a member pattern holds any of the characters that make it a glob.
bool has_glob_characters(std::string_view pattern);

bool is_path_separator(char32_t c);

}  // namespace qm::tools
