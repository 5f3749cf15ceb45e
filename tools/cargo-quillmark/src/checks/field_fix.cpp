#include "field_fix.hpp"

#include <algorithm>

#include "near_name.hpp"

namespace qm::tools {

std::optional<FieldFix> field_fix(std::string_view name, const std::vector<std::string>& fields) {
  std::string raw = "r#" + std::string(name);
  if (std::find(fields.begin(), fields.end(), raw) != fields.end()) {
    return FieldFix{raw, Suggestion::Applicability::MachineApplicable,
                    "`" + std::string(name) + "` is a keyword: write the field as `{" + raw + "}`"};
  }
  std::optional<std::string> near = nearest_name(name, fields);
  if (!near) return std::nullopt;
  std::vector<std::string> others;
  for (const std::string& f : fields) {
    if (f != *near) others.push_back(f);
  }
  // Two near fields: either could be meant, so the help names the nearer
  // and offers no replacement.
  if (nearest_name(name, others)) return std::nullopt;
  return FieldFix{*near, Suggestion::Applicability::MaybeIncorrect,
                  "a field with a similar name exists: `" + *near + "`"};
}

}  // namespace qm::tools
