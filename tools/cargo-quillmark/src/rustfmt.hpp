// Formatting generated code with an installed rustfmt.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qm::tools {

// Long enough for any file's expansions, short enough that a rustfmt that
// hangs does not hang an editor that waits for the previewer.
constexpr std::chrono::milliseconds kRustfmtTimeLimit{10000};

// Formats every piece with one run of `program --edition 2021`, the pieces
// joined with marker comments and split at them again. Nothing when the
// program is missing, rejects the code, exceeds `limit` (it is then
// killed) or its output does not split back into as many pieces. Each
// piece formatted ends in a line break.
std::optional<std::vector<std::string>> format_with_rustfmt(
    const std::vector<std::string>& pieces, std::chrono::milliseconds limit = kRustfmtTimeLimit,
    const std::string& program = "rustfmt");

}  // namespace qm::tools
