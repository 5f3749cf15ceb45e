// Scanners of the message shorthand. `Display::expand_shorthand` itself is
// declared with the record in attr.hpp.
#pragma once

#include "syntax/str.hpp"

namespace qm {

// The longest run of ASCII letters, digits and `_` at the start of `cursor`,
// which should start with a letter or `_`; `cursor` moves past the run.
Str take_ident(StrView& cursor);

// `_` followed by the longest run of ASCII digits at the start of `cursor`,
// which should start with a digit; `cursor` moves past the run. The digits
// are copied as text, so leading zeros stay and any length is accepted.
Str take_int(StrView& cursor);

}  // namespace qm
