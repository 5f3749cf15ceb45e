// How a doc attribute's text becomes a message.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// One doc attribute's text: each line trimmed of Unicode white space (as
// `str::trim` does) and of the `*` decoration of block comments, the lines
// joined again with `\n`, and the whole trimmed. Empty means blank: a
// paragraph break when it follows a message.
std::string doc_piece(std::string_view value);

}  // namespace qm
