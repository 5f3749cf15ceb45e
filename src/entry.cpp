#include "entry.hpp"

#include "expand.hpp"
#include "syntax/error.hpp"
#include "syntax/parse.hpp"

namespace qm {

TokenStream derive_error(const TokenBuffer& input) {
  TokenStream out;
  Result<DeriveInput> item = parse_derive_input(input);
  if (!item.ok()) {
    render_error(item.error(), out);
    return out;
  }
  Result<TokenStream> generated = derive(input, item.value());
  if (!generated.ok()) {
    render_error(generated.error(), out);
    return out;
  }
  return std::move(generated.value());
}

}  // namespace qm
