// Placeholder generators until the struct and enum implementations land.
#include "expand.hpp"

namespace qm {

Result<TokenStream> impl_struct(const TokenBuffer&, const DeriveInput&, const Fields&) {
  return TokenStream{};
}
Result<TokenStream> impl_enum(const TokenBuffer&, const DeriveInput&, const std::vector<Variant>&) {
  return TokenStream{};
}

}  // namespace qm
