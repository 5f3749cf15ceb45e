// Scanners of the message shorthand. `Display::expand_shorthand` itself is
// declared with the record in attr.hpp.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The longest run of ASCII letters, digits and `_` at the start of `cursor`,
// which should start with a letter or `_`; `cursor` moves past the run.
std::string take_ident(std::string_view& cursor);

// `_` followed by the longest run of ASCII digits at the start of `cursor`,
// which should start with a digit; `cursor` moves past the run. The digits
// are copied as text, so leading zeros stay and any length is accepted.
std::string take_int(std::string_view& cursor);

}  // namespace qm
