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
  append_unreached_error(error, stream, out);
  out.close();
  out.punct(',');
}

// The `match` of `fmt`'s body, one arm per variant. A variant at fault (its
// entry of `variant_errors` set) gets an arm around its error, which binds
// nothing; after a failed prefix, whose error stands before the `match`,
// the other arms print their messages without it. So the compiler reports
// each error where it stands, and the mistakes in the sound variants'
// messages in the same build. Builder `out` appends to `body`.
void append_match(const TokenBuffer& input, const Vec<Variant>& variants,
                  Vec<Optional<VariantDisplay>>& records, const Error* prefix_error,
                  const Vec<Optional<Error>>& variant_errors, TokenStream& body, Builder& out) {
  if (prefix_error != nullptr) render_error(*prefix_error, body);
  bool deprecated_fields = false;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (!variant_errors[i]) {
      deprecated_fields = deprecated_fields || has_deprecated_field(input, variants[i].fields);
    }
  }
  append_binding_lint_allowance(out, deprecated_fields);
  out.ident("match");
  out.ident("self");
  out.open(Delimiter::Brace);
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variant_errors[i]) {
      append_refused_arm(variants[i], *variant_errors[i], body, out);
      continue;
    }
    VariantDisplay& record = *records[i];
    if (prefix_error != nullptr) record.enum_prefix.reset();
    append_arm(input, variants[i], record, out);
  }
  out.close();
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
      // The first error in reading order is the derive's answer; for
      // `refused`, the others and the implementation that holds them all.
      Vec<Error> errors;
      if (prefix_error) errors.push_back(*prefix_error);
      for (const Optional<Error>& failure : variant_errors) {
        if (failure) errors.push_back(*failure);
      }
      if (refused == nullptr) return qm::move(errors.front());
      for (std::size_t i = 1; i < errors.size(); ++i) refused->later.push_back(errors[i]);
      append_match(input, variants, records, prefix_error ? &*prefix_error : nullptr,
                   variant_errors, body, b);
      Builder frame(refused->implementation, input);
      append_impl_frame(item, where_clause, body, frame);
      return qm::move(errors.front());
    }
    append_match(input, variants, records, nullptr, variant_errors, body, b);
  }

  TokenStream out;
  Builder frame(out, input);
  append_impl_frame(item, where_clause, body, frame);
  return out;
}

}  // namespace qm
