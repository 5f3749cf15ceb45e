// A diagnostic as data: its severity, message, the byte ranges it points
// at with their labels, its notes and the replacement it may offer. Every
// room above draws or writes it; none of them needs more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace qm::tools
