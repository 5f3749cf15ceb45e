#include "doc_text.hpp"

#include "syntax/str.hpp"
#include "syntax/utf8.hpp"

namespace qm {
namespace {

// A byte that starts no valid sequence reads as one character that is no
// white space, so trimming never splits or skips past it.
StrView trim_start(StrView s) {
  while (!s.empty()) {
    const Char c = char_at(s, 0);
    if (!is_white_space(c.code)) break;
    s.remove_prefix(c.len);
  }
  return s;
}

StrView trim_end(StrView s) {
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = s.size() - 1;
    const std::size_t floor = s.size() >= 4 ? s.size() - 4 : 0;
    while (start > floor && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const Char c = char_at(s, start);
    if (start + c.len != s.size() || !is_white_space(c.code)) break;
    s.remove_suffix(c.len);
  }
  return s;
}

StrView trim(StrView s) { return trim_end(trim_start(s)); }

StrView trim_line(StrView line) {
  line = trim(line);
  while (!line.empty() && line.front() == '*') line.remove_prefix(1);
  return trim(line);
}

}  // namespace

Str doc_piece(StrView value) {
  Str joined;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = value.find('\n', start);
    StrView line = value.substr(start, lf == StrView::npos ? lf : lf - start);
    if (lf != StrView::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (start != 0) joined.push_back('\n');
    joined.append(trim_line(line));
    if (lf == StrView::npos) break;
    start = lf + 1;
  }
  return Str(trim(joined));
}

}  // namespace qm
