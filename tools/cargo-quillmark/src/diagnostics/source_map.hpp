// Source positions: where a byte offset of a source text stands, by line
// and column.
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

 private:
  std::string_view text_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace qm::tools
