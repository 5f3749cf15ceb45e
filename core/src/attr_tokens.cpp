// The display records' token forms: the `write!` calls that the generators
// put in each `fmt` body.
#include "attr.hpp"

namespace qm {

void append_tokens(const Display& record, Builder& out) {
  out.ident("write");
  out.punct('!');
  out.open(Delimiter::Parenthesis);
  out.ident("formatter", kMixedSite);
  out.punct(',');
  const FormatLiteral& lit = record.format_literal;
  if (lit.input_token != kNoIndex) {
    out.copy(lit.input_token);
  } else {
    out.string_literal(lit.value, lit.span);
  }
  // The arguments carry their own leading commas, so no separator is written here.
  out.append(record.arguments);
  out.close();
}

// Prefix "A" and variant "B" print as "A: B". Each earlier write ends in `?;`, so a failure
// returns at once, while the variant's write stays an open expression whose result the surrounding
// code can use.
void append_tokens(const VariantDisplay& record, Builder& out) {
  if (record.enum_prefix) {
    append_tokens(*record.enum_prefix, out);
    out.punct('?');
    out.punct(';');
    out.ident("write");
    out.punct('!');
    out.open(Delimiter::Parenthesis);
    out.ident("formatter", kMixedSite);
    out.punct(',');
    out.literal("\": \"");
    out.close();
    out.punct('?');
    out.punct(';');
  }
  append_tokens(record.variant, out);
}

}  // namespace qm
