// The derive's entry: parse the item, dispatch, and turn any error into
// compile-error tokens. Aborts propagate as qm::Abort.
#pragma once

#include <cstdint>

#include "syntax/error.hpp"
#include "syntax/tokens.hpp"

namespace qm {

// Where an error arose: the item did not parse, or the derive refused it.
enum class Stage : std::uint8_t { Parse, Derive };

// Parses `input` and derives on it; on an error, `failed` receives the
// stage that found it.
Result<TokenStream> parse_and_derive(const TokenBuffer& input, Stage& failed);

// parse_and_derive, with an error rendered as compile-error tokens.
TokenStream derive_error(const TokenBuffer& input);

}  // namespace qm
