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

// `Self::Name { .. } => { ::core::compile_error! { ".." } unreachable!() },`:
// the pattern fits every shape of variant and binds nothing.
void append_refused_arm(const Variant& variant, const Error& error, TokenStream& stream,
                        Builder& out) {
  out.ident("Self");
  out.op("::");
  out.copy(variant.ident);
  out.open(Delimiter::Brace);
  out.op("..");
  out.close();
  out.op("=>");
  out.open(Delimiter::Brace);
  render_error(error, stream);
  out.ident("unreachable");
  out.punct('!');
  out.open(Delimiter::Parenthesis);
  out.close();
  out.close();
  out.punct(',');
}

// The first error of an enum whose messages the derive refuses, and for
// `refused`, the others in reading order and the implementation to hand
// the compiler in its place. That implementation holds each error where
// the compiler reports it and goes on checking: the prefix's before the
// `match`, a variant's in its arm, which binds nothing. Every other arm is
// the one the enum would get, without the prefix once that has failed, so
// that the compiler reports the mistakes in those variants' messages in
// the same build, and nothing at the enum's uses.
Error refuse_variants(const TokenBuffer& input, const DeriveInput& item,
                      const Vec<Variant>& variants, Vec<Optional<VariantDisplay>>& records,
                      const SynthWhereClause& where_clause, Optional<Error>& prefix_error,
                      Vec<Optional<Error>>& variant_errors, RefusedEnum* refused) {
  Vec<Error> errors;
  if (prefix_error) errors.push_back(qm::move(*prefix_error));
  for (Optional<Error>& failure : variant_errors) {
    if (failure) errors.push_back(*failure);
  }
  if (refused == nullptr) return qm::move(errors.front());
  for (std::size_t i = 1; i < errors.size(); ++i) refused->later.push_back(errors[i]);

  TokenStream body;
  Builder b(body, input);
  if (prefix_error) render_error(errors.front(), body);
  bool deprecated_fields = false;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (!variant_errors[i]) {
      deprecated_fields = deprecated_fields || has_deprecated_field(input, variants[i].fields);
    }
  }
  append_binding_lint_allowance(b, deprecated_fields);
  b.ident("match");
  b.ident("self");
  b.open(Delimiter::Brace);
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variant_errors[i]) {
      append_refused_arm(variants[i], *variant_errors[i], body, b);
      continue;
    }
    VariantDisplay& record = *records[i];
    if (prefix_error) record.enum_prefix.reset();
    append_arm(input, variants[i], record, b);
  }
  b.close();
  Builder frame(refused->implementation, input);
  append_impl_frame(item, where_clause, body, frame);
  return qm::move(errors.front());
}

}  // namespace

Result<TokenStream> impl_enum(const TokenBuffer& input, const DeriveInput& item,
                              const Vec<Variant>& variants, RefusedEnum* refused) {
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
    Error error{};
    // Every record holds the same prefix; the first variant may have none.
    const Display* prefix = nullptr;
    for (const Optional<VariantDisplay>& record : records) {
      if (record.has_value()) {
        if (record->enum_prefix) prefix = &*record->enum_prefix;
        break;
      }
    }
    Optional<Error> prefix_error;
    if (prefix != nullptr && has_unknown_format_trait(*prefix, error)) {
      prefix_error = qm::move(error);
    }
    Vec<Optional<Error>> variant_errors;
    variant_errors.resize(variants.size());
    std::size_t failed = prefix_error ? 1 : 0;
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const Variant& variant = variants[i];
      Optional<Error>& failure = variant_errors[i];
      if (!records[i].has_value()) {
        failure =
            Error{"missing doc comment", variant.range.begin, last_token(input, variant.range)};
        ++failed;
        continue;
      }
      VariantDisplay& record = *records[i];
      const FieldSubject subject{item.ident, variant.ident};
      // The prefix reads each variant's own fields.
      if (!prefix_error && record.enum_prefix &&
          !resolve_field_names(input, variant.fields, subject, *record.enum_prefix, error)) {
        prefix_error = qm::move(error);
        ++failed;
      }
      if (has_unknown_format_trait(record.variant, error) ||
          !resolve_field_names(input, variant.fields, subject, record.variant, error)) {
        failure = qm::move(error);
        ++failed;
      }
    }
    if (failed != 0) {
      return refuse_variants(input, item, variants, records, where_clause, prefix_error,
                             variant_errors, refused);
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
