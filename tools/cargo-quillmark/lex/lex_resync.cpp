#include "lex.hpp"

#include <algorithm>

namespace qm {

namespace {

// The start of the first line after the one holding `offset` whose first
// character begins a token that closes no group; the source's size when
// there is none.
std::size_t next_item_line(std::string_view source, std::size_t offset) {
  for (std::size_t nl = source.find('\n', offset); nl != std::string_view::npos;
       nl = source.find('\n', nl + 1)) {
    const std::size_t line = nl + 1;
    if (line >= source.size()) break;
    const char c = source[line];
    const bool starts_token = c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' &&
                              c != '\v' && c != '}' && c != ')' && c != ']';
    if (starts_token) return line;
  }
  return source.size();
}

// Whether the line holding `offset` starts with an outer attribute or doc
// comment, which belong to the item below them.
bool on_attribute_line(std::string_view source, std::size_t offset) {
  const std::size_t nl = source.rfind('\n', offset == 0 ? 0 : offset - 1);
  std::size_t p = nl == std::string_view::npos || offset == 0 ? 0 : nl + 1;
  while (p < source.size() && (source[p] == ' ' || source[p] == '\t')) ++p;
  const std::string_view line = source.substr(p);
  return line.substr(0, 2) == "#[" || line.substr(0, 3) == "///" || line.substr(0, 3) == "/**";
}

// Each restart reads on to the next error, or to the end for an unclosed
// group; the bound keeps a file of nothing but errors linear enough.
constexpr int kMaxParts = 64;

}  // namespace

std::optional<LexError> lex_resynchronising(std::string_view source,
                                            const std::function<void(const LexedPart&)>& each) {
  std::optional<LexError> first;
  std::size_t begin = 0;
  bool headless = false;
  for (int part = 0; part < kMaxParts && begin < source.size(); ++part) {
    LexedPart lexed = lex_part(source, begin);
    lexed.headless = headless;
    each(lexed);
    if (!lexed.error) break;
    const bool resumable = lexed.error->resumable;
    const std::size_t at = lexed.error->offset;
    if (!first) first = std::move(lexed.error);
    if (!resumable) break;
    begin = next_item_line(source, std::max(at, begin));
    headless = on_attribute_line(source, at);
  }
  return first;
}

}  // namespace qm
