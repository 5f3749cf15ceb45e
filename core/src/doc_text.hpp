// How a doc attribute's text becomes a message.
#pragma once

#include "syntax/str.hpp"

namespace qm {

// One doc attribute's text: each line trimmed of Unicode white space (as
// `str::trim` does) and of the `*` decoration of block comments, the lines
// joined again with `\n`, and the whole trimmed. Empty means blank: a
// paragraph break when it follows a message.
Str doc_piece(StrView value);

}  // namespace qm
