// Dispatch by item kind, the output wrapper and the two generators.
#pragma once

#include "syntax/error.hpp"
#include "syntax/parse.hpp"
#include "syntax/tokens.hpp"
#include "syntax/vec.hpp"

namespace qm {

// What the derive hands the compiler beside the first error of an enum
// whose messages it refuses: the errors after it, in reading order, and
// the wrapped implementation that holds them all, each where the compiler
// reports it (see impl_enum).
struct RefusedEnum {
  Vec<Error> later;
  TokenStream implementation;
};

// The wrapped implementation for a struct or enum; an error for a union or
// whatever a generator reports, the first in reading order. Aborts
// propagate as exceptions. For an enum refused for its messages,
// `refused`, when given, receives the rest.
Result<TokenStream> derive(const TokenBuffer& input, const DeriveInput& item,
                           RefusedEnum* refused = nullptr);

// The output for any other item that parsed and that the derive refused:
// the same wrapper around an implementation with the item's generics and
// where clause, whose body holds the error's compile-error invocation and
// is never reached. The compiler reports the error at its span, nothing at
// the item's uses, and goes on checking the rest of the crate: an
// invocation at item level would keep it from reporting unresolved names
// elsewhere in the module.
TokenStream fallback_impl(const TokenBuffer& input, const DeriveInput& item, const Error& error);

// An item the derive could not parse has nothing to implement: its error
// goes inside `const _: () = { ... };`, out of item position for the same
// reason.
TokenStream error_in_const(const Error& error);

// Support tokens placed ahead of the implementation: none.
TokenStream specialization();

Result<TokenStream> impl_struct(const TokenBuffer& input, const DeriveInput& item,
                                const Fields& fields);
// One error for each variant at fault, for its first mistake, in reading
// order: the first is returned, and `refused`, when given, receives the
// others and the implementation in whose `match` each variant at fault has
// an arm that holds its error and binds nothing, the others the arms they
// would have. "Missing doc comments" and the reader's own errors stand
// alone and fill in nothing.
Result<TokenStream> impl_enum(const TokenBuffer& input, const DeriveInput& item,
                              const Vec<Variant>& variants, RefusedEnum* refused = nullptr);

}  // namespace qm
