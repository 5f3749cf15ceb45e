#include "entry.hpp"

#include "expand.hpp"
#include "syntax/lang.hpp"
#include "syntax/parse.hpp"

namespace qm {

Result<TokenStream> parse_and_derive(const TokenBuffer& input, Stage& failed) {
  Result<DeriveInput> item = parse_derive_input(input);
  if (!item.ok()) {
    failed = Stage::Parse;
    return qm::move(item.error());
  }
  failed = Stage::Derive;
  return derive(input, item.value());
}

TokenStream derive_error(const TokenBuffer& input) {
  Stage failed = Stage::Derive;
  Result<TokenStream> generated = parse_and_derive(input, failed);
  if (generated.ok()) return qm::move(generated.value());
  TokenStream out;
  render_error(generated.error(), out);
  return out;
}

}  // namespace qm
