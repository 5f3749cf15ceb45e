// Source positions and diagnostics laid out as the compiler prints them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tools {

struct Position {
  std::uint32_t line = 1;    // 1-based
  std::uint32_t column = 1;  // 1-based, in code points
};

// Line starts of one source text, for turning byte offsets into positions.
class SourceMap {
 public:
  explicit SourceMap(std::string_view text);

  // Offsets past the end map to the end; an offset inside a UTF-8 sequence
  // counts as the code point it belongs to. A UTF-8 byte order mark takes
  // no column: line 1 starts after it.
  Position position(std::uint32_t offset) const;
  // The text of a 1-based line, without its line break.
  std::string_view line_text(std::uint32_t line) const;
  std::uint32_t line_start(std::uint32_t line) const;
  std::uint32_t line_count() const { return static_cast<std::uint32_t>(starts_.size()); }

 private:
  std::string_view text_;
  std::vector<std::uint32_t> starts_;
};

// `error: MESSAGE`, the ` --> path:line:col` line and the source lines of
// the byte range [begin, end) with carets under it. An empty range gets one
// caret at `begin`.
std::string render_diagnostic(const SourceMap& map, std::string_view path, std::string_view message,
                              std::uint32_t begin, std::uint32_t end);

}  // namespace qm::tools
