#include "snippet.hpp"

#include <algorithm>

#include "char_width.hpp"

namespace qm::tools {

namespace snippet_drawing {
namespace {

// Columns of one annotation within its line.
struct Marks {
  std::uint32_t line = 0;
  std::uint32_t from = 0;
  std::uint32_t to = 0;  // exclusive, at least from + 1
};

Marks marks_of(const SourceMap& map, const Annotation& a) {
  Position p = map.position(a.begin);
  std::string_view text = map.line_text(p.line);
  std::uint32_t start = map.line_start(p.line);
  std::size_t b = a.begin > start ? std::min<std::size_t>(a.begin - start, text.size()) : 0;
  std::size_t e = a.end > start ? std::min<std::size_t>(a.end - start, text.size()) : 0;
  Marks m;
  m.line = p.line;
  m.from = columns_before(text, b);
  m.to = std::max(columns_before(text, std::max(b, e)), m.from + 1);
  return m;
}

bool one_line(const SourceMap& map, const Annotation& a) {
  return a.end <= a.begin || map.position(a.begin).line == map.position(a.end - 1).line;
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

// The lines of a primary range [begin, end) that runs over several lines,
// after the diagnostic's first line: the place, the first line with a bar
// that opens at the range's start (or a mark under it), the middle ones
// (beyond kMaxMiddleLines elided) and the last with a bar that closes
// under the range's last character.
std::string range_over_lines(const SourceMap& map, std::string_view path, std::uint32_t begin,
                             std::uint32_t end) {
  Position first = map.position(begin);
  // The last character of the range, not the position after it.
  Position last = map.position(end - 1);
  std::string_view first_line = map.line_text(first.line);
  std::string_view last_line = map.line_text(last.line);
  std::size_t width = std::to_string(last.line).size();
  std::string pad(width, ' ');
  std::string out = pad + "--> " + shown_line(path) + ":" + std::to_string(first.line) + ":" +
                    std::to_string(first.column) + "\n";
  out += pad + " |\n";
  // Byte offsets of the range within its first and last lines.
  auto offset_in_line = [&](std::uint32_t line, std::uint32_t offset) -> std::size_t {
    std::uint32_t line_begin = map.line_start(line);
    std::size_t size = map.line_text(line).size();
    return offset > line_begin ? std::min<std::size_t>(offset - line_begin, size) : 0;
  };
  std::size_t begin_byte = offset_in_line(first.line, begin);
  std::size_t last_byte = offset_in_line(last.line, end - 1);
  std::uint32_t from = columns_before(first_line, begin_byte);
  if (blank_before(first_line, begin_byte)) {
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
  std::uint32_t to = columns_before(last_line, last_byte + 1);
  out += padded_number(last.line, width) + " | | " + shown_line(last_line) + "\n";
  out += pad + " | |" + std::string(std::max<std::uint32_t>(to, 1), '_') + "^\n";
  return out;
}

void set_marks(std::string& row, const Marks& m, char c) {
  if (row.size() < m.to) row.resize(m.to, ' ');
  for (std::uint32_t i = m.from; i < m.to; ++i) row[i] = c;
}

}  // namespace
}  // namespace snippet_drawing

std::string render_snippet(const SourceMap& map, std::string_view path, const Diagnostic& d) {
  using namespace snippet_drawing;
  const char* severity = d.severity == Diagnostic::Severity::Error ? "error" : "warning";
  std::string out;
  bool simple = one_line(map, d.primary) && (!d.secondary || one_line(map, *d.secondary));
  Marks primary = marks_of(map, d.primary);
  std::optional<Marks> secondary;
  if (d.secondary) secondary = marks_of(map, *d.secondary);
  std::uint32_t last_line = std::max(primary.line, secondary ? secondary->line : 0);
  std::size_t width = std::to_string(last_line).size();
  std::string pad(width, ' ');

  if (!simple) {
    out = std::string(severity) + ": " + shown_line(d.message) + "\n";
    out += range_over_lines(map, path, d.primary.begin, d.primary.end);
  } else {
    Position at = map.position(d.primary.begin);
    out += std::string(severity) + ": " + shown_line(d.message) + "\n";
    out += pad + "--> " + shown_line(path) + ":" + std::to_string(at.line) + ":" +
           std::to_string(at.column) + "\n";
    out += pad + " |\n";
    std::vector<std::uint32_t> lines{primary.line};
    if (secondary && secondary->line != primary.line) lines.push_back(secondary->line);
    std::sort(lines.begin(), lines.end());
    // One line between the two is shown rather than elided.
    if (lines.size() == 2 && lines[1] == lines[0] + 2)
      lines.insert(lines.begin() + 1, lines[0] + 1);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      std::uint32_t line = lines[k];
      if (k > 0 && line > lines[k - 1] + 1) out += "...\n";
      out += padded_number(line, width) + " | " + shown_line(map.line_text(line)) + "\n";
      bool has_primary = primary.line == line;
      bool has_secondary = secondary && secondary->line == line;
      if (!has_primary && !has_secondary) continue;
      std::string row;
      if (has_secondary) set_marks(row, *secondary, '-');
      if (has_primary) set_marks(row, primary, '^');
      // The rightmost label goes on the mark line, the other hangs below.
      const std::string* inline_label = nullptr;
      const Marks* hanging_marks = nullptr;
      const std::string* hanging_label = nullptr;
      if (has_primary && has_secondary) {
        bool primary_right = primary.from >= secondary->from;
        inline_label = primary_right ? &d.primary.label : &d.secondary->label;
        hanging_marks = primary_right ? &*secondary : &primary;
        hanging_label = primary_right ? &d.secondary->label : &d.primary.label;
      } else if (has_primary) {
        inline_label = &d.primary.label;
      } else {
        inline_label = &d.secondary->label;
      }
      if (!inline_label->empty()) row += " " + shown_line(*inline_label);
      out.append(pad).append(" | ").append(row).append("\n");
      if (hanging_label != nullptr && !hanging_label->empty()) {
        std::string indent(hanging_marks->from, ' ');
        out.append(pad).append(" | ").append(indent).append("|\n");
        out.append(pad)
            .append(" | ")
            .append(indent)
            .append(shown_line(*hanging_label))
            .append("\n");
      }
    }
  }
  if (!d.notes.empty()) {
    out += pad + " |\n";
    for (const std::string& note : d.notes) {
      out.append(pad).append(" = ").append(shown_line(note)).append("\n");
    }
  }
  out += "\n";
  return out;
}

}  // namespace qm::tools
