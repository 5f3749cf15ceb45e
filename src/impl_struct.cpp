
/*
 * Derives Display for a struct: reads its message, checks the format traits, then builds a body
 * that destructures `self` and prints, and wraps it in the impl frame. For fields `a` and `b` the
 * body starts with `let Self { a, b } = self;`, after the lint attribute.
 */
#include "attr.hpp"
#include "expand.hpp"
#include "format_trait.hpp"
#include "impl_frame.hpp"
#include "syntax/optional.hpp"
#include "where_clause.hpp"

namespace qm {

Result<TokenStream> impl_struct(const TokenBuffer& input, const DeriveInput& item,
                                const Fields& fields) {
  const SynthWhereClause where_clause = generate_where_clause(
      input, item.generics, item.generics.has_where ? &item.generics.where_clause : nullptr);
  const AttrsHelper attrs(input, item.attrs);
  Result<Optional<Display>> display = attrs.display(item.attrs);
  if (!display.ok()) return display.error();
  // An undocumented struct simply gets no implementation.
  if (!display.value().has_value()) return TokenStream{};
  // Checked before any token is generated, so a bad trait is reported against the format string.
  if (Error error{}; has_unknown_format_trait(*display.value(), error)) return error;

  TokenStream body;
  Builder b(body, input);
  append_binding_lint_allowance(b);
  b.ident("let");
  if (fields.kind == Fields::Kind::Unit) {
    b.ident("_");
  } else {
    b.ident("Self");
    append_field_bindings(input, fields, BindingSpans(&*display.value()), b);
  }
  b.punct('=');
  b.ident("self");
  b.punct(';');
  // The message comes after the `let`, which brings the bindings it reads into scope.
  append_tokens(*display.value(), b);

  TokenStream out;
  Builder frame(out, input);
  append_impl_frame(item, where_clause, body, frame);
  return out;
}

}  // namespace qm
