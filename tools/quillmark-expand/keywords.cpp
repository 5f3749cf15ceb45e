#include "keywords.hpp"

#include <algorithm>
#include <array>

namespace qmx {

bool is_raw_able_keyword(std::string_view word) {
  // Strict keywords of every edition, those of 2018 (`async`, `await`,
  // `dyn`), then the reserved ones, `try` of 2018 and `gen` of 2024 among
  // them.
  static constexpr std::array<std::string_view, 48> kWords = {
      "as",       "break", "const",    "continue", "else",    "enum",   "extern", "false",
      "fn",       "for",   "if",       "impl",     "in",      "let",    "loop",   "match",
      "mod",      "move",  "mut",      "pub",      "ref",     "return", "static", "struct",
      "trait",    "true",  "type",     "unsafe",   "use",     "where",  "while",  "async",
      "await",    "dyn",   "abstract", "become",   "box",     "do",     "final",  "macro",
      "override", "priv",  "typeof",   "unsized",  "virtual", "yield",  "try",    "gen"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

bool is_self_keyword(std::string_view word) { return word == "self" || word == "Self"; }

bool is_path_keyword(std::string_view word) { return word == "super" || word == "crate"; }

}  // namespace qmx
