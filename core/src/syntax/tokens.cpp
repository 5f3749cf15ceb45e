/*
 * Defines TokenStream's memberwise moves and destructor; declaring the moves rules out copying.
 */
#include "tokens.hpp"

namespace qm {

TokenStream::TokenStream(TokenStream&& other) noexcept = default;
TokenStream& TokenStream::operator=(TokenStream&& other) noexcept = default;
TokenStream::~TokenStream() = default;

}  // namespace qm
