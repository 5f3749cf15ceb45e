// Diagnostics drawn as the compiler draws them in its human format: the
// tools' one drawing, for the message checks, the derive's failures and
// cargo's error for a manifest that is not TOML.
#pragma once

#include <string>
#include <string_view>

#include "diagnostic.hpp"
#include "source_map.hpp"

namespace qm::tools {

// The diagnostic with its ` --> path:line:column` line, the source lines
// of both annotations and the notes, ending in a blank line. A primary
// range that runs over several lines is drawn with its first and last
// lines joined by a bar, the middle ones beyond four elided, and no
// secondary mark. An empty range gets one caret at its start.
std::string render_snippet(const SourceMap& map, std::string_view path, const Diagnostic& d);

}  // namespace qm::tools
