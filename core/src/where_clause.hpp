// The where clause of the generated implementation: the item's own clause,
// with `::core::fmt::Display` required of every type parameter that carries
// no trait bound at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/parse.hpp"
#include "syntax/quote.hpp"
#include "syntax/str.hpp"
#include "syntax/tokens.hpp"
#include "syntax/vec.hpp"

namespace qm {

// Identifiers are input token indices: every identifier this module handles
// is the name of a generic parameter, so copying the token keeps its span and
// a raw identifier stays raw.
using InputIdent = std::uint32_t;

// One predicate of the output clause: a copy of an input predicate, or a new
// one for `bounded_ident`, followed by the bounds appended to it.
struct SynthWherePredicate {
  WherePredicate::Kind kind = WherePredicate::Kind::Type;
  // The input predicate copied here, or null for a new one. Its tokens are
  // printed without its comma, which is kept apart below.
  const WherePredicate* source = nullptr;
  // The bounded type when it is a plain identifier; kNoIndex otherwise.
  InputIdent bounded_ident = kNoIndex;
  bool bounds_empty = true;
  bool bounds_end_with_plus = false;
  // Tokens after the source's, or after the new predicate's `:`.
  TokenStream appended;
  bool display_appended = false;
  // The comma after the predicate: a copy of the input's, a new one, or none.
  std::uint32_t input_comma = kNoIndex;
  bool new_comma = false;

  bool has_comma() const { return input_comma != kNoIndex || new_comma; }
};

struct SynthWhereClause {
  // The input's `where`, or kNoIndex for a new call-site one.
  std::uint32_t where_token = kNoIndex;
  Vec<SynthWherePredicate> predicates;
};

// `where` and the predicates with their commas; nothing at all when the
// clause has no predicate.
void append_tokens(const SynthWhereClause& clause, Builder& out);

// The clause for the implementation, owned by the caller; `where_clause` is
// the item's own, or null. It is the item's predicates, copied, with the
// Display bound added for every type parameter that has no trait bound in
// its declaration or in a predicate on exactly its name: to the first such
// predicate when there is one, else as a new predicate, in name order.
// Neither input is modified, and the result refers to the item's
// predicates, so it must not outlive them.
SynthWhereClause generate_where_clause(const TokenBuffer& input, const Generics& generics,
                                       const WhereClause* where_clause);

// `::a::b::c` from the names, every identifier at the call site and each
// second colon at the mixed site; without the leading `::` when
// `without_leading_colon` is set. The names must not be empty.
TokenStream join_paths(const Vec<StrView>& name_segments, bool without_leading_colon);

// The text by which identifiers compare, `r#` included for a raw one.
Str ident_text(const TokenBuffer& input, InputIdent ident);

}  // namespace qm
