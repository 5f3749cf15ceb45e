/*
 * Emits the out-of-line members of `Error` and the `Result<TokenStream>` members that error.hpp
 * declares `extern`; the two lists must match, or units calling a member missing here fail to
 * link.
 */
#include "error.hpp"

namespace qm {

template Result<TokenStream>::Result(TokenStream&&);
template Result<TokenStream>::Result(Error);
template Result<TokenStream>::~Result();
template Result<TokenStream>& Result<TokenStream>::operator=(Result<TokenStream>&&);

Error::Error(Str message, Span start, Span end)
    : message(qm::move(message)), start(start), end(end) {}
Error::Error(const Error& other) = default;
Error::Error(Error&& other) noexcept = default;
Error& Error::operator=(Error&& other) noexcept = default;
Error::~Error() = default;

Error error_at(Span span, Str message) { return Error{qm::move(message), span, span}; }

}  // namespace qm
