// What the struct and enum implementations share: the impl header and the
// `fmt` method around a body, and the patterns that bind fields.
#pragma once

#include "syntax/parse.hpp"
#include "syntax/quote.hpp"
#include "syntax/tokens.hpp"
#include "where_clause.hpp"

namespace qm {

// `impl<..> ::core::fmt::Display for Name<..> where .. { fn fmt(&self,
// formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { body } }`.
// The item's name and generics are copies of its input tokens.
void append_impl_frame(const DeriveInput& item, const SynthWhereClause& where_clause,
                       const TokenStream& body, Builder& out);

// The group after `Self` (or `Self::Variant`) in a pattern binding every
// field: `{ a, b }` with the fields' own identifiers, `(_0, _1)` for unnamed
// fields, nothing for a unit shape. These are the names the message's
// arguments use.
void append_field_bindings(const Fields& fields, Builder& out);

// `#[allow(unused_variables, unused_assignments)]`: a message need not use
// every field it binds.
void append_binding_lint_allowance(Builder& out);

}  // namespace qm
