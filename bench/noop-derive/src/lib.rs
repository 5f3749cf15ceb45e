//! A derive that expands to nothing: the cost of invoking a proc-macro at
//! all, with no dependencies and no work, as the floor of the benchmarks.

extern crate proc_macro;

use proc_macro::TokenStream;

#[proc_macro_derive(Noop)]
pub fn derive_noop(_input: TokenStream) -> TokenStream {
    TokenStream::new()
}
