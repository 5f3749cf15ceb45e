// Diagnostics as cargo's JSON messages: one `compiler-message` object per
// line, whose `message` is the compiler's own diagnostic JSON, and a
// `build-finished` line that ends the stream.
#pragma once

#include <string>
#include <string_view>

#include "cargo_package.hpp"
#include "diagnostics/diagnostic.hpp"
#include "diagnostics/source_map.hpp"

namespace qm::tools {

// `d` as a `compiler-message` of `package`, its spans in `file_name` with
// byte offsets of the file and 1-based columns counted in characters, its
// notes as children (a help that offers the suggestion carries it as a
// span), and `rendered`, the text that the human format prints for it.
// One line, without its line break.
std::string compiler_message_json(const CargoPackage& package, std::string_view file_name,
                                  const SourceMap& map, const Diagnostic& d,
                                  std::string_view rendered);

std::string build_finished_json(bool success);

}  // namespace qm::tools
