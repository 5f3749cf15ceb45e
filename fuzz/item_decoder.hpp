// Turns fuzz bytes into the token records the compiler would hand a derive:
// always balanced and well-formed, mostly shaped like a struct, enum or union
// so that the parser gets past its first rules, with stray token trees mixed
// in where a rule expects something else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/tokens.hpp"

namespace qm::fuzz {

// Every byte is one choice; once they run out, each rule takes its shortest
// form, so every input decodes to a finite item.
TokenBuffer decode_item(const std::uint8_t* data, std::size_t size);

}  // namespace qm::fuzz
