// Dispatch by item kind, the output wrapper and the two generators.
#pragma once

#include "syntax/error.hpp"
#include "syntax/parse.hpp"
#include "syntax/tokens.hpp"
#include "syntax/vec.hpp"

namespace qm {

// The wrapped implementation for a struct or enum; an error for a union or
// whatever a generator reports. Aborts propagate as exceptions. An enum
// with mistakes in several variants returns the first in reading order and,
// when `later` is given, appends the others to it in that order.
Result<TokenStream> derive(const TokenBuffer& input, const DeriveInput& item,
                           Vec<Error>* later = nullptr);

// The output for an item that parsed and that the derive refused: the same
// wrapper around an implementation with the item's generics and where
// clause, whose body holds one compile-error invocation for each of
// `errors`, in order, and is never reached. The compiler reports each error
// at its span, nothing at the item's uses, and goes on checking the rest of
// the crate: an invocation at item level would keep it from reporting
// unresolved names elsewhere in the module.
TokenStream fallback_impl(const TokenBuffer& input, const DeriveInput& item,
                          const Vec<Error>& errors);

// An item the derive could not parse has nothing to implement: its error
// goes inside `const _: () = { ... };`, out of item position for the same
// reason.
TokenStream error_in_const(const Error& error);

// Support tokens placed ahead of the implementation: none.
TokenStream specialization();

Result<TokenStream> impl_struct(const TokenBuffer& input, const DeriveInput& item,
                                const Fields& fields);
// Appends the errors after the first to `later`, as derive() does.
Result<TokenStream> impl_enum(const TokenBuffer& input, const DeriveInput& item,
                              const Vec<Variant>& variants, Vec<Error>* later = nullptr);

}  // namespace qm
