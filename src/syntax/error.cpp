#include "error.hpp"

#include "quote.hpp"

namespace qm {

Error error_at(Span span, Str message) { return Error{qm::move(message), span, span}; }

void render_error(const Error& error, TokenStream& out) {
  Builder b(out);
  b.path_sep(error.start, error.start);
  b.ident("core", error.start);
  b.path_sep(error.start, error.start);
  b.ident("compile_error", error.start);
  b.punct('!', Spacing::Alone, error.start);
  b.open(Delimiter::Brace, error.end);
  b.string_literal(error.message, error.end);
  b.close();
}

}  // namespace qm
