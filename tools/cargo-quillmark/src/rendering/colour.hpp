// Diagnostics coloured as the compiler colours them on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace qm::tools {

// The ANSI-coloured form of one diagnostic in the human format, as
// render_snippet laid it out: the severity in bold
// red (error) or yellow (warning) and the message in bold; the gutter,
// the arrow and secondary marks and labels in bold blue; the primary marks
// and label in the severity's colour; `note` and `help` in bold. The
// source lines keep their text. `spans_lines` says that the primary range
// runs over several lines, whose drawing fills the two columns after the
// gutter.
std::string coloured_diagnostic(std::string_view plain, bool warning, bool spans_lines);

}  // namespace qm::tools
