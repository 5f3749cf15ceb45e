// Scanners of the message shorthand. `Display::expand_shorthand` itself is
// declared with the record in attr.hpp.
#pragma once

#include "syntax/str.hpp"

namespace qm {

// The longest run of XID_Continue characters at the start of `cursor`, which
// should start with an XID_Start character or `_`; `cursor` moves past the
// run. Names that format strings hold are Rust identifiers, not only ASCII.
Str take_ident(StrView& cursor);

// `_` followed by the longest run of ASCII digits at the start of `cursor`,
// which should start with a digit; `cursor` moves past the run. The digits
// are copied as text, so leading zeros stay and any length is accepted.
Str take_int(StrView& cursor);

}  // namespace qm
