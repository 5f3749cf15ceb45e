/*
 * Finds each line's start once, when the map is built, then answers every query from that sorted
 * table. The map keeps only a view, so the text must outlive it.
 */
#include "source_map.hpp"

#include <algorithm>

namespace qm::tools {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

SourceMap::SourceMap(std::string_view text) : text_(text) {
  // A byte order mark is no part of the first line, as the compiler reads it.
  starts_.push_back(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    starts_.push_back(static_cast<std::uint32_t>(i + 1));
  }
}

Position SourceMap::position(std::uint32_t offset) const {
  offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(text_.size()));
  offset = std::max(offset, starts_.front());
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  std::uint32_t line = static_cast<std::uint32_t>(it - starts_.begin());
  std::uint32_t start = starts_[line - 1];
  std::uint32_t column = 1;
  for (std::uint32_t i = start; i < offset; ++i) {
    if (!is_continuation(text_[i])) ++column;
  }
  // Inside a UTF-8 sequence: the code point that started before it.
  if (offset < text_.size() && is_continuation(text_[offset]) && column > 1) --column;
  return Position{line, column};
}

std::uint32_t SourceMap::line_start(std::uint32_t line) const {
  if (line == 0 || line > starts_.size()) return 0;
  return starts_[line - 1];
}

std::string_view SourceMap::line_text(std::uint32_t line) const {
  if (line == 0 || line > starts_.size()) return {};
  std::uint32_t start = starts_[line - 1];
  // A line stops at its `\n`; the last one runs to the text's end.
  std::uint32_t stop =
      line < starts_.size() ? starts_[line] - 1 : static_cast<std::uint32_t>(text_.size());
  std::string_view text = text_.substr(start, stop - start);
  // With CRLF breaks the `\r` is still there.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

}  // namespace qm::tools
