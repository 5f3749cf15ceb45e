/*
 * Builds error values and renders one as a macro call that makes the Rust compiler report its
 * message.
 */
#include "error.hpp"

#include "quote.hpp"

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

// With both ends on one span, render_error places every token there.
Error error_at(Span span, Str message) { return Error{qm::move(message), span, span}; }

void render_error(const Error& error, TokenStream& out) {
  Builder b(out);
  // The leading `::` keeps a user's own `core` module from capturing the path.
  b.path_sep(error.start, error.start);
  b.ident("core", error.start);
  b.path_sep(error.start, error.start);
  b.ident("compile_error", error.start);
  b.punct('!', Spacing::Alone, error.start);
  // Braces let the call stand as an item without a trailing semicolon.
  b.open(Delimiter::Brace, error.end);
  b.string_literal(error.message, error.end);
  b.close();
}

}  // namespace qm
