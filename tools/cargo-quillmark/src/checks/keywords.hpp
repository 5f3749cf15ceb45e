// The words a message's placeholder cannot use as a field's plain name.
#pragma once

#include <string_view>

namespace qm::tools {

// Every strict, reserved or edition keyword that may be written as a raw
// identifier (`r#type`), so that a field can bear its name: all keywords
// but `self`, `Self`, `super`, `crate` and `_`.
bool is_raw_able_keyword(std::string_view word);

// `self` and `Self`: a placeholder that names one prints the value itself.
bool is_self_keyword(std::string_view word);

// `super` and `crate`, which no identifier, raw or not, may spell.
bool is_path_keyword(std::string_view word);

}  // namespace qm::tools
