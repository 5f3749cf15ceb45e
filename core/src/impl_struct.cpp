
/*
 * Builds the Display implementation of a struct from its own display message. The message is
 * fetched, checked for unknown format traits and has its field names resolved before anything is
 * written, so a refusal returns an error and no partial output. The body is then written to one
 * stream, and the frame around it to a second.
 */
#include "attr.hpp"
#include "expand.hpp"
#include "field_names.hpp"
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
  if (!display.value().has_value()) {
    return Error{"missing doc comment", item.range.begin, last_token(input, item.range)};
  }
  Display& record = *display.value();
  if (Error error{}; has_unknown_format_trait(record, error)) return error;
  if (Error error{};
      !resolve_field_names(input, fields, FieldSubject{item.ident, kNoIndex}, record, error)) {
    return error;
  }

  TokenStream body;
  Builder b(body, input);
  append_binding_lint_allowance(b, has_deprecated_field(input, fields));
  b.ident("let");
  // Named fields `a` and `b` give `let Self { a, b } = self;`, and a unit struct, with nothing to
  // bind, gives `let _ = self;`. The lint attribute written just before applies to this statement.
  if (fields.kind == Fields::Kind::Unit) {
    b.ident("_");
  } else {
    b.ident("Self");
    append_field_bindings(input, fields, BindingSpans(&record), b);
  }
  b.punct('=');
  b.ident("self");
  b.punct(';');
  append_tokens(record, b);

  TokenStream out;
  Builder frame(out, input);
  append_impl_frame(item, where_clause, body, frame);
  return out;
}

}  // namespace qm
