#include <cstddef>

#include "attr.hpp"
#include "expand.hpp"
#include "field_names.hpp"
#include "format_trait.hpp"
#include "impl_frame.hpp"
#include "syntax/lang.hpp"
#include "syntax/optional.hpp"
#include "syntax/vec.hpp"
#include "where_clause.hpp"

namespace qm {
namespace {

void append_unreachable_body(Builder& out) {
  out.ident("unreachable");
  out.punct('!');
  out.open(Delimiter::Parenthesis);
  out.literal("\"empty enums cannot be instantiated and thus cannot be printed\"");
  out.close();
}

void append_arm(const TokenBuffer& input, const Variant& variant, VariantDisplay& record,
                Builder& out) {
  out.ident("Self");
  out.op("::");
  out.copy(variant.ident);
  Display* prefix = record.enum_prefix ? &*record.enum_prefix : nullptr;
  const BindingSpans spans(&record.variant, prefix);
  // The prefix may come from the other side of a macro than the variant's
  // message while reading the same field.
  if (prefix != nullptr) spans.share_with(*prefix);
  append_field_bindings(input, variant.fields, spans, out);
  out.op("=>");
  out.open(Delimiter::Brace);
  append_tokens(record, out);
  out.close();
  out.punct(',');
}

}  // namespace

Result<TokenStream> impl_enum(const TokenBuffer& input, const DeriveInput& item,
                              const Vec<Variant>& variants) {
  const SynthWhereClause where_clause = generate_where_clause(
      input, item.generics, item.generics.has_where ? &item.generics.where_clause : nullptr);
  const AttrsHelper attrs(input, item.attrs);

  // Every variant is read before any is found missing, so a reader failure in
  // a later variant wins over an undocumented earlier one.
  Vec<Optional<VariantDisplay>> records;
  records.reserve(variants.size());
  bool any_documented = false;
  for (const Variant& variant : variants) {
    Result<Optional<VariantDisplay>> record = attrs.display_with_input(item.attrs, variant.attrs);
    if (!record.ok()) return record.error();
    any_documented = any_documented || record.value().has_value();
    records.push_back(qm::move(record.value()));
  }

  TokenStream body;
  Builder b(body, input);
  if (variants.empty()) {
    append_unreachable_body(b);
  } else {
    if (!any_documented) {
      return Error{"Missing doc comments", item.range.begin, item.variants_group};
    }
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (!records[i].has_value()) {
        const Variant& variant = variants[i];
        return Error{"missing doc comment", variant.range.begin, last_token(input, variant.range)};
      }
    }
    // Each variant's copy of the prefix is the same message: one check serves.
    Error error{};
    const Optional<Display>& prefix = records.front()->enum_prefix;
    if (prefix && has_unknown_format_trait(*prefix, error)) return error;
    for (const Optional<VariantDisplay>& record : records) {
      if (has_unknown_format_trait(record->variant, error)) return error;
    }
    for (std::size_t i = 0; i < variants.size(); ++i) {
      VariantDisplay& record = *records[i];
      const Fields& fields = variants[i].fields;
      const FieldSubject subject{item.ident, variants[i].ident};
      // The prefix reads each variant's own fields.
      if (record.enum_prefix &&
          !resolve_field_names(input, fields, subject, *record.enum_prefix, error)) {
        return error;
      }
      if (!resolve_field_names(input, fields, subject, record.variant, error)) return error;
    }
    bool deprecated_fields = false;
    for (const Variant& variant : variants) {
      deprecated_fields = deprecated_fields || has_deprecated_field(input, variant.fields);
    }
    append_binding_lint_allowance(b, deprecated_fields);
    b.ident("match");
    b.ident("self");
    b.open(Delimiter::Brace);
    for (std::size_t i = 0; i < variants.size(); ++i)
      append_arm(input, variants[i], *records[i], b);
    b.close();
  }

  TokenStream out;
  Builder frame(out, input);
  append_impl_frame(item, where_clause, body, frame);
  return out;
}

}  // namespace qm
