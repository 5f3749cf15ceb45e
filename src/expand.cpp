#include "expand.hpp"

#include "impl_frame.hpp"
#include "syntax/quote.hpp"

namespace qm {

TokenStream specialization() { return TokenStream{}; }

Result<TokenStream> derive(const TokenBuffer& input, const DeriveInput& item) {
  Result<TokenStream> generated = TokenStream{};
  switch (item.kind) {
    case DeriveInput::Kind::Struct:
      generated = impl_struct(input, item, item.fields);
      break;
    case DeriveInput::Kind::Enum:
      generated = impl_enum(input, item, item.variants);
      break;
    case DeriveInput::Kind::Union:
      return Error{"Unions are not supported", item.range.begin, last_token(input, item.range)};
  }
  if (!generated.ok()) return generated.error();

  TokenStream out;
  Builder b(out, input);
  append_allow(b, "non_upper_case_globals,unused_attributes,unused_qualifications");
  b.ident("const");
  b.ident("_");
  b.punct(':');
  b.open(Delimiter::Parenthesis);
  b.close();
  b.punct('=');
  b.open(Delimiter::Brace);
  b.append(specialization());
  b.append(generated.value());
  b.close();
  b.punct(';');
  return out;
}

}  // namespace qm
