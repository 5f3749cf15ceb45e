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

// A match on the reference `self` needs at least one arm even when the enum has none, so the body
// is a panic instead; its never type fits the method's return type.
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
  // The variant's message goes first, so its span wins for a name that both messages read. The
  // spans view the argument texts held by the record, which therefore has to stay in place until
  // the arm is written.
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
                              const Vec<Variant>& variants, Vec<Error>* later) {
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
    // One error for each variant at fault, its first mistake, in the order
    // the variants are declared; the prefix stands above them all and is
    // told once, for the first variant it fails.
    Vec<Error> errors;
    Error error{};
    // Every record holds the same prefix; the first variant may have none.
    const Display* prefix = nullptr;
    for (const Optional<VariantDisplay>& record : records) {
      if (record.has_value()) {
        if (record->enum_prefix) prefix = &*record->enum_prefix;
        break;
      }
    }
    bool prefix_failed = prefix != nullptr && has_unknown_format_trait(*prefix, error);
    if (prefix_failed) errors.push_back(qm::move(error));
    Vec<Error> variant_errors;
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const Variant& variant = variants[i];
      if (!records[i].has_value()) {
        variant_errors.push_back(
            Error{"missing doc comment", variant.range.begin, last_token(input, variant.range)});
        continue;
      }
      VariantDisplay& record = *records[i];
      const FieldSubject subject{item.ident, variant.ident};
      // The prefix reads each variant's own fields.
      if (!prefix_failed && record.enum_prefix &&
          !resolve_field_names(input, variant.fields, subject, *record.enum_prefix, error)) {
        errors.push_back(qm::move(error));
        prefix_failed = true;
      }
      if (has_unknown_format_trait(record.variant, error) ||
          !resolve_field_names(input, variant.fields, subject, record.variant, error)) {
        variant_errors.push_back(qm::move(error));
      }
    }
    for (Error& e : variant_errors) errors.push_back(qm::move(e));
    if (!errors.empty()) {
      if (later != nullptr) {
        for (std::size_t i = 1; i < errors.size(); ++i) later->push_back(qm::move(errors[i]));
      }
      return qm::move(errors.front());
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
