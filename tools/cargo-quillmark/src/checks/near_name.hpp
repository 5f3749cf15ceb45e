// "Did you mean": the candidate closest to a misspelt name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tools {

// The candidate that differs from `name` only in case, or else the one
// with the fewest single-character edits, when that is at most a third of
// the name's length (at least one). Ties go to the earlier candidate.
std::optional<std::string> nearest_name(std::string_view name,
                                        const std::vector<std::string>& candidates);

}  // namespace qm::tools
