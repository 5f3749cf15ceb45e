// Dispatch by item kind, the output wrapper and the two generators.
#pragma once

#include "syntax/error.hpp"
#include "syntax/parse.hpp"
#include "syntax/tokens.hpp"
#include "syntax/vec.hpp"

namespace qm {

// The wrapped implementation for a struct or enum; an error for a union or
// whatever a generator reports. Aborts propagate as exceptions.
Result<TokenStream> derive(const TokenBuffer& input, const DeriveInput& item);

// The output beside an error for an item that parsed: the same wrapper
// around an implementation with the item's generics and where clause and a
// body that is never reached, for the compile fails at the error. The
// compiler then reports the error alone, and nothing at the item's uses.
TokenStream fallback_impl(const TokenBuffer& input, const DeriveInput& item);

// Support tokens placed ahead of the implementation: none.
TokenStream specialization();

Result<TokenStream> impl_struct(const TokenBuffer& input, const DeriveInput& item,
                                const Fields& fields);
Result<TokenStream> impl_enum(const TokenBuffer& input, const DeriveInput& item,
                              const Vec<Variant>& variants);

}  // namespace qm
