/*
 * Parses a token buffer, then derives on the item, handing a failure back either as an error with
 * its stage or as tokens.
 */
#include "entry.hpp"

#include "expand.hpp"
#include "syntax/lang.hpp"
#include "syntax/parse.hpp"
#include "syntax/quote.hpp"

namespace qm {

Result<TokenStream> parse_and_derive(const TokenBuffer& input, Stage& failed) {
  Result<DeriveInput> item = parse_derive_input(input);
  if (!item.ok()) {
    failed = Stage::Parse;
    return qm::move(item.error());
  }
  // Set before the outcome is known, so `failed` has meaning only when the result is an error.
  failed = Stage::Derive;
  return derive(input, item.value());
}

TokenStream derive_error(const TokenBuffer& input) {
  Result<DeriveInput> item = parse_derive_input(input);
  TokenStream out;
  if (!item.ok()) {
    render_error(item.error(), out);
    return out;
  }
  Result<TokenStream> generated = derive(input, item.value());
  if (generated.ok()) return qm::move(generated.value());
  render_error(generated.error(), out);
  // Needs the parsed item, so a parse error returns above with its error tokens alone.
  Builder(out, input).append(fallback_impl(input, item.value()));
  return out;
}

}  // namespace qm
