#include "expand.hpp"

#include "impl_frame.hpp"
#include "syntax/quote.hpp"
#include "where_clause.hpp"

namespace qm {

namespace {

bool has_lifetime_param(const Generics& generics) {
  for (const GenericParam& param : generics.params) {
    if (param.kind == GenericParam::Kind::Lifetime) return true;
  }
  return false;
}

// `const _: () = {`, left open: the output's one item, whatever it holds.
void open_anonymous_const(Builder& b) {
  b.ident("const");
  b.ident("_");
  b.punct(':');
  b.open(Delimiter::Parenthesis);
  b.close();
  b.punct('=');
  b.open(Delimiter::Brace);
}

// `#[allow(..)] const _: () = { specialization, generated };`.
TokenStream wrap(const TokenBuffer& input, const DeriveInput& item, const TokenStream& generated) {
  TokenStream out;
  Builder b(out, input);
  // An impl names a lifetime of the item once where the item itself may
  // name it twice, which the user cannot change. Only where there is a
  // lifetime: naming a lint at all makes the compiler check it everywhere,
  // about a seventh of a derived type's cost.
  append_allow(b, has_lifetime_param(item.generics)
                      ? "non_upper_case_globals,unused_attributes,unused_qualifications,"
                        "single_use_lifetimes"
                      : "non_upper_case_globals,unused_attributes,unused_qualifications");
  open_anonymous_const(b);
  b.append(specialization());
  b.append(generated);
  b.close();
  b.punct(';');
  return out;
}

}  // namespace

TokenStream specialization() { return TokenStream{}; }

Result<TokenStream> derive(const TokenBuffer& input, const DeriveInput& item,
                           RefusedEnum* refused) {
  Result<TokenStream> generated = TokenStream{};
  switch (item.kind) {
    case DeriveInput::Kind::Struct:
      generated = impl_struct(input, item, item.fields);
      break;
    case DeriveInput::Kind::Enum:
      generated = impl_enum(input, item, item.variants, refused);
      break;
    case DeriveInput::Kind::Union:
      return Error{"Unions are not supported", item.range.begin, last_token(input, item.range)};
  }
  if (!generated.ok()) {
    if (refused != nullptr && !refused->implementation.empty()) {
      refused->implementation = wrap(input, item, refused->implementation);
    }
    return generated.error();
  }
  return wrap(input, item, generated.value());
}

TokenStream fallback_impl(const TokenBuffer& input, const DeriveInput& item, const Error& error) {
  const SynthWhereClause where_clause = generate_where_clause(
      input, item.generics, item.generics.has_where ? &item.generics.where_clause : nullptr);
  TokenStream body;
  Builder b(body, input);
  b.ident("let");
  b.ident("_");
  b.punct('=');
  b.ident("formatter", kMixedSite);
  b.punct(';');
  append_unreached_error(error, body, b);
  TokenStream generated;
  Builder frame(generated, input);
  append_impl_frame(item, where_clause, body, frame);
  return wrap(input, item, generated);
}

TokenStream error_in_const(const Error& error) {
  TokenStream out;
  Builder b(out);
  open_anonymous_const(b);
  render_error(error, out);
  b.close();
  b.punct(';');
  return out;
}

}  // namespace qm
