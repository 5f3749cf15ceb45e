#include "keywords.hpp"

#include "field_names.hpp"

namespace qm::tools {

bool is_raw_able_keyword(std::string_view word) {
  // The derive's own list, so that the check and the derive read `{type}`
  // alike.
  return qm::is_rawable_keyword(qm::StrView(word.data(), word.size()));
}

bool is_self_keyword(std::string_view word) { return word == "self" || word == "Self"; }

bool is_path_keyword(std::string_view word) { return word == "super" || word == "crate"; }

}  // namespace qm::tools
