// What the struct and enum implementations share: the impl header and the
// `fmt` method around a body, the patterns that bind fields, and the
// `#[allow(...)]` attributes of the generated code.
#pragma once

#include "attr.hpp"
#include "syntax/parse.hpp"
#include "syntax/quote.hpp"
#include "syntax/str.hpp"
#include "syntax/tokens.hpp"
#include "syntax/vec.hpp"
#include "where_clause.hpp"

namespace qm {

// `impl<..> ::core::fmt::Display for Name<..> where .. { fn fmt(&self,
// formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { body } }`.
// The item's name and generics are copies of its input tokens. `formatter`
// is written at the mixed site, as every use of it must be: no field
// binding, whose span is the input's or a message's, can shadow it.
void append_impl_frame(const DeriveInput& item, const SynthWhereClause& where_clause,
                       const TokenStream& body, Builder& out);

// Which span each binding takes. A message's argument resolves with the
// hygiene of the literal it was written in, which a `macro_rules!` caller may
// own while the field names belong to the macro body, or the other way round;
// so a binding that a message reads takes that message's literal span, and
// the two always meet. The readers are the messages of one arm, the variant's
// own first: a name that both read takes the own message's span. A binding
// that no message reads keeps the span it would have anyway. The readers'
// argument texts must outlive this.
class BindingSpans {
 public:
  // A null reader reads nothing.
  explicit BindingSpans(const Display* own, const Display* other = nullptr);

  // The span of the first reader whose arguments name `binding`, if any.
  const Span* find(StrView binding) const;

  // Gives each argument of `reader`, one of the readers, the span that its
  // name takes as a binding. A binding has one span, so when two messages of
  // an arm read the same name, the later one's argument takes the earlier
  // one's span to resolve with it; a name that only `reader` reads keeps its
  // span, so a misspelling there is still reported at its own message.
  void share_with(Display& reader) const;

 private:
  struct Read {
    StrView name;
    Span span;
  };
  // Sorted by name, readers' order kept among equal names.
  Vec<Read> reads_;
};

// The group after `Self` (or `Self::Variant`) in a pattern binding every
// field: `{ a, b }` with the fields' own identifiers, `(_0, _1)` for unnamed
// fields, nothing for a unit shape. These are the names the message's arguments use; their
// spans come from `spans`.
void append_field_bindings(const TokenBuffer& input, const Fields& fields,
                           const BindingSpans& spans, Builder& out);

// `#[allow(...)]` of `lints`, names separated by commas, in their order.
// One string rather than an initializer_list, whose members would be
// functions of their own in the unit, for every clean build to compile.
void append_allow(Builder& out, StrView lints);

// `::core::compile_error! { ".." } unreachable!()`: the error where the
// compiler reports it, in a body that it goes on checking and that is
// never reached. Builder `out` appends to `stream`.
void append_unreached_error(const Error& error, TokenStream& stream, Builder& out);

// Whether a field carries `#[deprecated]`.
bool has_deprecated_field(const TokenBuffer& input, const Fields& fields);

// `#[allow(unused_variables, unused_assignments)]`: a message need not use
// every field it binds; with `deprecated` after them for an item that has
// a deprecated field, which the bindings name.
void append_binding_lint_allowance(Builder& out, bool deprecated_fields);

}  // namespace qm
