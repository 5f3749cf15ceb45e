// The grammar rules of the item parser, shared by its source files. Each rule
// starts at the cursor, advances it past what it accepted, and returns an
// error when the tokens there do not fit.
#pragma once

#include "cursor.hpp"
#include "parse.hpp"
#include "vec.hpp"

namespace qm::syntax {

// What the bounds and where-clause rules need to know about a parsed type.
struct TypeShape {
  // A path of one identifier: no leading `::`, no qualified self, no
  // generic arguments. The identifier's index.
  std::uint32_t plain_ident = kNoIndex;
  // A path of one segment, arguments allowed: `Item` or `Item<'a>`, which
  // can start a binding or constraint in generic arguments.
  bool single_segment = false;
};

// `allow_plus`: whether `A + B` continues the type as a trait object, as it
// may everywhere but after `&`, `*`, `as` and `->`.
Status parse_type(Cursor& c, bool allow_plus, TypeShape* shape = nullptr);
// A type path, optionally `<T as Trait>::`-qualified. `shape` may be null.
Status parse_type_path(Cursor& c, TypeShape* shape);
// An expression-style path: generic arguments only after `::`.
Status parse_expr_path(Cursor& c);
// `<...>` after a path segment, the `<` at the cursor.
Status parse_generic_args(Cursor& c);
// A lifetime, a const or a type: what a generic argument or const default
// may be. Stops before `,` and `>`.
Status parse_const_arg(Cursor& c);
// `+`-separated bounds, possibly none, possibly with a trailing `+`.
Status parse_bounds(Cursor& c, BoundList& out);
// The same without keeping them; `*any` tells whether there was one.
Status skip_bounds(Cursor& c, bool* any);
// `for<...>` at the cursor.
Status parse_for_lifetimes(Cursor& c);

Status parse_expr(Cursor& c);

Status parse_attributes(Cursor& c, Vec<Attribute>* out);
Status parse_generics(Cursor& c, Generics& out);
Status parse_where_clause(Cursor& c, Generics& out);

}  // namespace qm::syntax
