// The generic parameter lists of an impl header, printed from the item's
// generics. Both lists print nothing when the item declares no parameter,
// even for an empty `<>`.
#pragma once

#include "parse.hpp"
#include "quote.hpp"
#include "tokens.hpp"

namespace qm {

// `<'a: 'b, T: Bound, const N: usize>`: every lifetime first, then type and
// const parameters in declaration order, defaults left out. Parameters and
// their commas are copies of the input tokens.
void append_impl_generics(const Generics& generics, Builder& out);

// `<'a, T, N>`: the lifetimes, then the names of the type and const
// parameters, in the same order as the impl generics.
void append_type_generics(const Generics& generics, Builder& out);

}  // namespace qm
