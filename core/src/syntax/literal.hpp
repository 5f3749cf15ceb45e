// Values of string literals, both ways, exactly as the compiler reads them.
#pragma once

#include "optional.hpp"
#include "str.hpp"

namespace qm {

// The value of an ordinary ("...") or raw (r"...", r#"..."#) string literal
// given by its source text, escapes resolved and line breaks normalised as
// the compiler does. Nothing for every other literal: byte strings, C
// strings, characters, numbers, or text that is not a valid string literal.
Optional<Str> string_literal_value(StrView source_text);

// The source text of an ordinary string literal whose value is `value`,
// whatever it holds: quotes, backslashes, control characters, any UTF-8.
Str string_literal_source(StrView value);

}  // namespace qm
