// What every answer of the derive must satisfy before it can reach the
// compiler's adapter. A violation is a bug in the core: the fuzz targets trap
// on it so that the fuzzer keeps the input.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/tokens.hpp"

namespace qm::fuzz {

// Traps unless `tokens` is one well-formed output stream over an input of
// `input_len` tokens: balanced, consistent extents, Copy records naming input
// token trees, spans that the adapter can resolve, and new identifiers,
// punctuation and literals that the adapter can rebuild.
void check_stream(const Token* tokens, std::size_t len, std::string_view text,
                  std::uint32_t input_len);

// Traps unless an abort message is something the adapter can panic with.
void check_abort_message(std::string_view message);

}  // namespace qm::fuzz
