// Formatting generated code with an installed rustfmt.
#pragma once

#include <string>
#include <string_view>

namespace qmx {

// Runs `rustfmt --edition 2021` with `code` on standard input. False when
// rustfmt is missing or rejects the code; `out` is then unchanged.
bool format_with_rustfmt(std::string_view code, std::string& out);

}  // namespace qmx
