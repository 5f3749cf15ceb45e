// The derive input as a syntax tree over the input token buffer. Every node
// records the token range it came from, so it can be copied to the output
// token for token, and an error over it spans its first to last token.
#pragma once

#include <cstdint>

#include "error.hpp"
#include "tokens.hpp"
#include "vec.hpp"

namespace qm {

// The index of the last token tree of a non-empty range.
std::uint32_t last_token(const TokenBuffer& input, TokenRange range);

struct Attribute {
  TokenRange range;  // `#` through the bracket group
  std::uint32_t bracket = kNoIndex;
  TokenRange path;  // the path inside the brackets
  // Set when the path is one identifier: no leading `::`, one segment, no
  // generic arguments. `path_ident` is then that identifier's index.
  std::uint32_t path_ident = kNoIndex;
  enum class Style : std::uint8_t { Path, List, NameValue } style = Style::Path;
  std::uint32_t list_group = kNoIndex;  // Style::List: the delimiter group
  std::uint32_t eq = kNoIndex;          // Style::NameValue: the `=`
  TokenRange value;                     // Style::NameValue: the value tokens
};

struct Bound {
  enum class Kind : std::uint8_t { Trait, Lifetime, Other } kind = Bound::Kind::Other;
  TokenRange range;  // without the separating `+`
};

struct BoundList {
  Vec<Bound> bounds;
  TokenRange range;  // every bound and `+`, a trailing `+` included
  bool trailing_plus = false;
};

struct GenericParam {
  enum class Kind : std::uint8_t { Lifetime, Type, Const } kind = Kind::Type;
  TokenRange range;  // the whole parameter, attributes included
  TokenRange attrs;  // its outer attributes
  // Lifetime: the `'` punct (the lifetime is it and the identifier after it).
  // Type and const: the identifier.
  std::uint32_t name = kNoIndex;
  std::uint32_t const_token = kNoIndex;  // Const only
  std::uint32_t colon = kNoIndex;        // kNoIndex when there is none
  BoundList bounds;                      // Lifetime and Type
  TokenRange const_type;                 // Const only
  std::uint32_t eq = kNoIndex;           // the `=` before a default
  TokenRange default_value;
  std::uint32_t comma = kNoIndex;  // the `,` after it, if any
};

struct WherePredicate {
  enum class Kind : std::uint8_t { Lifetime, Type } kind = Kind::Type;
  TokenRange range;          // without the separating `,`
  TokenRange attrs;          // Type only
  TokenRange for_lifetimes;  // Type only: `for<...>`, empty when absent
  TokenRange bounded;        // the bounded type, or the lifetime
  // Set when `bounded` is a plain-identifier type: one segment, no leading
  // `::`, no qualified self, no generic arguments. The identifier's index.
  std::uint32_t plain_ident = kNoIndex;
  std::uint32_t colon = kNoIndex;
  BoundList bounds;
  std::uint32_t comma = kNoIndex;  // the `,` after it, if any
};

struct WhereClause {
  std::uint32_t where_token = kNoIndex;
  Vec<WherePredicate> predicates;
  TokenRange range;  // `where` through the last predicate or comma
};

struct Generics {
  std::uint32_t lt = kNoIndex;  // `<`, kNoIndex when the item has no list
  std::uint32_t gt = kNoIndex;  // `>`
  Vec<GenericParam> params;
  bool has_where = false;
  WhereClause where_clause;
};

struct Field {
  TokenRange range;
  Vec<Attribute> attrs;
  TokenRange vis;
  std::uint32_t ident = kNoIndex;  // kNoIndex for an unnamed field
  TokenRange ty;
};

struct Fields {
  enum class Kind : std::uint8_t { Named, Unnamed, Unit } kind = Kind::Unit;
  std::uint32_t group = kNoIndex;  // the brace or parenthesis group
  Vec<Field> fields;
};

struct Variant {
  TokenRange range;  // attributes through the discriminant
  Vec<Attribute> attrs;
  std::uint32_t ident = kNoIndex;
  Fields fields;
  std::uint32_t eq = kNoIndex;
  TokenRange discriminant;  // the expression after `=`, empty when absent
};

struct DeriveInput {
  TokenRange range;  // the whole item
  Vec<Attribute> attrs;
  TokenRange vis;
  enum class Kind : std::uint8_t { Struct, Enum, Union } kind = Kind::Struct;
  std::uint32_t keyword = kNoIndex;
  std::uint32_t ident = kNoIndex;
  Generics generics;
  Fields fields;                            // Struct and Union (a union's are Named)
  std::uint32_t semicolon = kNoIndex;       // a tuple or unit struct's `;`
  std::uint32_t variants_group = kNoIndex;  // Enum: the brace group
  Vec<Variant> variants;
};

// Parses the whole buffer as one struct, enum or union definition, in the
// form the compiler hands to a derive. Tokens left after the item are an
// error; so is nesting deeper than the parser's limit. The result refers to
// `input` by index and must not outlive it.
Result<DeriveInput> parse_derive_input(const TokenBuffer& input);

// Compiled once, in parse_item.cpp: a result's end is the end of the whole tree.
extern template Result<DeriveInput>::Result(DeriveInput&&);
extern template Result<DeriveInput>::Result(Error);
extern template Result<DeriveInput>::~Result();

}  // namespace qm
