#include "expand.hpp"

#include "impl_frame.hpp"
#include "syntax/quote.hpp"
#include "where_clause.hpp"

namespace qm {

namespace {

// `#[allow(..)] const _: () = { specialization, generated };`.
TokenStream wrap(const TokenBuffer& input, const TokenStream& generated) {
  TokenStream out;
  Builder b(out, input);
  // Beyond the lints of every derive's wrapper: an impl names a lifetime of
  // the item once where the item itself names it twice, and the tuple
  // bindings have a leading underscore; the user can change neither.
  append_allow(b,
               "non_upper_case_globals,unused_attributes,unused_qualifications,"
               "single_use_lifetimes,clippy::used_underscore_binding");
  b.ident("const");
  b.ident("_");
  b.punct(':');
  b.open(Delimiter::Parenthesis);
  b.close();
  b.punct('=');
  b.open(Delimiter::Brace);
  b.append(specialization());
  b.append(generated);
  b.close();
  b.punct(';');
  return out;
}

}  // namespace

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
  return wrap(input, generated.value());
}

TokenStream fallback_impl(const TokenBuffer& input, const DeriveInput& item) {
  const SynthWhereClause where_clause = generate_where_clause(
      input, item.generics, item.generics.has_where ? &item.generics.where_clause : nullptr);
  TokenStream body;
  Builder b(body, input);
  b.ident("let");
  b.ident("_");
  b.punct('=');
  b.ident("formatter", kMixedSite);
  b.punct(';');
  b.ident("unreachable");
  b.punct('!');
  b.open(Delimiter::Parenthesis);
  b.close();
  TokenStream generated;
  Builder frame(generated, input);
  append_impl_frame(item, where_clause, body, frame);
  return wrap(input, generated);
}

}  // namespace qm
