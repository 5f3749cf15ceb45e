// The derive's entry: parse the item, dispatch, and turn any error into
// compile-error tokens. Aborts propagate as qm::Abort.
#pragma once

#include "syntax/tokens.hpp"

namespace qm {

TokenStream derive_error(const TokenBuffer& input);

}  // namespace qm
