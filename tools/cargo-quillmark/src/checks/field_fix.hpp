// The fix for a placeholder that names no field, when one is sure enough
// to offer as a replacement: an editor applies a MachineApplicable one
// unasked, so that is given only where nothing else could be meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic.hpp"

namespace qm::tools {

struct FieldFix {
  std::string replacement;  // the field's name, as a placeholder writes it
  Suggestion::Applicability applicability = Suggestion::Applicability::MaybeIncorrect;
  std::string help;  // the note that offers it, after "help: "
};

// `name` as the placeholder wrote it, `fields` as the item writes them
// (`r#type` for a raw one). A keyword whose raw field exists is that field
// for certain; otherwise the one field near the name, when exactly one is
// near (see nearest_name), may be meant.
std::optional<FieldFix> field_fix(std::string_view name, const std::vector<std::string>& fields);

}  // namespace qm::tools
