#include "source_map.hpp"

#include <algorithm>

#include "rendering/char_width.hpp"

namespace qm::tools {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Display width of line text up to a byte offset in it: tabs are shown as
// four spaces, as the compiler shows them, and wide characters take two.
std::uint32_t width_before(std::string_view line, std::size_t bytes) {
  return columns_before(line, bytes);
}

bool blank_before(std::string_view line, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes && i < line.size(); ++i) {
    if (line[i] != ' ' && line[i] != '\t') return false;
  }
  return true;
}

// Lines between the first and the last of a long range are elided beyond
// this many, as the compiler does.
constexpr std::uint32_t kMaxMiddleLines = 4;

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
  std::uint32_t stop =
      line < starts_.size() ? starts_[line] - 1 : static_cast<std::uint32_t>(text_.size());
  std::string_view text = text_.substr(start, stop - start);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

std::string render_diagnostic(const SourceMap& map, std::string_view path, std::string_view message,
                              std::uint32_t begin, std::uint32_t end) {
  end = std::max(end, begin);
  Position first = map.position(begin);
  // The last character of the range, not the position after it.
  Position last = map.position(end > begin ? end - 1 : begin);
  std::string_view first_line = map.line_text(first.line);
  std::string_view last_line = map.line_text(last.line);

  std::size_t width = std::to_string(last.line).size();
  std::string pad(width, ' ');
  std::string out = "error: " + shown_line(message) + "\n";
  out += pad + "--> " + shown_line(path) + ":" + std::to_string(first.line) + ":" +
         std::to_string(first.column) + "\n";
  out += pad + " |\n";

  // Byte offsets of the range within its first and last lines.
  auto offset_in_line = [&](std::uint32_t line, std::uint32_t offset) -> std::size_t {
    std::uint32_t line_begin = map.line_start(line);
    std::size_t size = map.line_text(line).size();
    return offset > line_begin ? std::min<std::size_t>(offset - line_begin, size) : 0;
  };
  std::size_t begin_byte = offset_in_line(first.line, begin);
  std::size_t last_byte = offset_in_line(last.line, end > begin ? end - 1 : begin);

  if (first.line == last.line) {
    std::uint32_t from = width_before(first_line, begin_byte);
    std::uint32_t to = width_before(first_line, last_byte + 1);
    if (to <= from) to = from + 1;
    out += padded_number(first.line, width) + " | " + shown_line(first_line) + "\n";
    out += pad + " | " + std::string(from, ' ') + std::string(to - from, '^') + "\n";
    return out;
  }

  bool opens_line = blank_before(first_line, begin_byte);
  std::uint32_t from = width_before(first_line, begin_byte);
  if (opens_line) {
    out += padded_number(first.line, width) + " | / " + shown_line(first_line) + "\n";
  } else {
    out += padded_number(first.line, width) + " |   " + shown_line(first_line) + "\n";
    out += pad + " |  " + std::string(from + 1, '_') + "^\n";
  }
  std::uint32_t middle = last.line - first.line - 1;
  for (std::uint32_t line = first.line + 1; line < last.line; ++line) {
    bool elided = middle > kMaxMiddleLines && line > first.line + kMaxMiddleLines / 2 &&
                  line < last.line - kMaxMiddleLines / 2;
    if (elided) {
      if (line == first.line + kMaxMiddleLines / 2 + 1) out += "...\n";
      continue;
    }
    out += padded_number(line, width) + " | | " + shown_line(map.line_text(line)) + "\n";
  }
  std::uint32_t to = width_before(last_line, last_byte + 1);
  out += padded_number(last.line, width) + " | | " + shown_line(last_line) + "\n";
  out += pad + " | |" + std::string(std::max<std::uint32_t>(to, 1), '_') + "^\n";
  return out;
}

}  // namespace qm::tools
