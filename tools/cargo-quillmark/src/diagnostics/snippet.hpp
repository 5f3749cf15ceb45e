// Diagnostics with labels and notes, drawn as the compiler draws them: the
// previewer's message checks point at characters inside one source line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/source_map.hpp"

namespace qm::tools {

struct Annotation {
  std::uint32_t begin = 0;  // byte range of the source, end exclusive
  std::uint32_t end = 0;
  std::string label;  // may be empty
};

// A replacement for a byte range of the source, offered by one of a
// diagnostic's help notes. MachineApplicable only when nothing else could
// have been meant, so that an editor may apply it unasked.
struct Suggestion {
  enum class Applicability : std::uint8_t { MachineApplicable, MaybeIncorrect };
  Applicability applicability = Applicability::MaybeIncorrect;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::string replacement;
  std::size_t note = 0;  // the index in `notes` of the help that offers it
};

struct Diagnostic {
  enum class Severity : std::uint8_t { Error, Warning } severity = Severity::Error;
  std::string message;
  Annotation primary;                   // drawn with `^`
  std::optional<Annotation> secondary;  // drawn with `-`
  // Each a whole line after `= `, such as "help: ..." or "note: ...".
  std::vector<std::string> notes;
  std::optional<Suggestion> suggestion;
};

// The diagnostic with its ` --> path:line:column` line, the source lines
// of both annotations and the notes, ending in a blank line. A range that
// runs over several lines is drawn as render_diagnostic draws it.
std::string render_snippet(const SourceMap& map, std::string_view path, const Diagnostic& d);

}  // namespace qm::tools
