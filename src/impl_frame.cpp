/*
 * Emits the parts that surround a message: the Display impl with its `fmt` method, the lint
 * attribute and the patterns that bind fields. BindingSpans first collects the identifiers that
 * the messages read, with their spans; append_field_bindings then puts those spans on the matching
 * bindings. This matters because Rust resolves an identifier by its span's hygiene as well as its
 * text, so a binding and its use must agree in both.
 */
#include "impl_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "syntax/print.hpp"

namespace qm {
namespace {

// The leading `::` makes the path absolute, so a module named `core` in the user's crate cannot
// capture it.
void append_core_fmt_path(std::string_view last, Builder& out) {
  out.op("::");
  out.ident("core");
  out.op("::");
  out.ident("fmt");
  out.op("::");
  out.ident(last);
}

}  // namespace

void append_impl_frame(const DeriveInput& item, const SynthWhereClause& where_clause,
                       const TokenStream& body, Builder& out) {
  out.ident("impl");
  append_impl_generics(item.generics, out);
  append_core_fmt_path("Display", out);
  out.ident("for");
  out.copy(item.ident);
  append_type_generics(item.generics, out);
  append_tokens(where_clause, out);
  out.group(Delimiter::Brace, [&] {
    out.ident("fn");
    out.ident("fmt");
    out.group(Delimiter::Parenthesis, [&] {
      out.punct('&');
      out.ident("self");
      out.punct(',');
      out.ident("formatter");
      out.punct(':');
      out.punct('&');
      out.ident("mut");
      append_core_fmt_path("Formatter", out);
    });
    out.op("->");
    append_core_fmt_path("Result", out);
    // The body was built in its own stream and goes in as it is, so it has to refer to the
    // parameters as `self` and `formatter`.
    out.group(Delimiter::Brace, [&] { out.append(body); });
  });
}

// An outer attribute applies to what follows it, so the caller must emit the `let` or `match`
// directly afterwards.
void append_binding_lint_allowance(Builder& out) {
  out.punct('#');
  out.group(Delimiter::Bracket, [&] {
    out.ident("allow");
    out.group(Delimiter::Parenthesis, [&] {
      out.ident("unused_variables");
      out.punct(',');
      out.ident("unused_assignments");
    });
  });
}

// Null readers are skipped, so an optional one can be passed straight in. The names are views into
// the readers' argument text, which must stay alive and unreplaced while this object is used.
BindingSpans::BindingSpans(std::initializer_list<const Display*> readers) {
  for (const Display* reader : readers) {
    if (reader == nullptr) continue;
    const TokenStream& args = reader->arguments;
    for (std::uint32_t i = 0; i < args.tokens.size(); ++i) {
      if (args.tokens[i].kind == TokenKind::Ident) {
        reads_.emplace_back(args.text_of(i), args.tokens[i].span);
      }
    }
  }
  // Stability keeps equal names in reading order, and find takes the first of them: if two readers
  // use `a`, the span from the earlier reader wins.
  std::stable_sort(reads_.begin(), reads_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

const Span* BindingSpans::find(std::string_view binding) const {
  const auto it = std::lower_bound(reads_.begin(), reads_.end(), binding,
                                   [](const std::pair<std::string_view, Span>& read,
                                      std::string_view name) { return read.first < name; });
  // The search stops at the first name not less than `binding`: looking for `b` among `a` and `c`
  // stops at `c`, hence the comparison.
  if (it == reads_.end() || it->first != binding) return nullptr;
  return &it->second;
}

// Changes spans only, never text, so the views held in `reads_` stay valid even when `reader` is
// one of the collected ones.
void BindingSpans::share_with(Display& reader) const {
  TokenStream& args = reader.arguments;
  for (std::uint32_t i = 0; i < args.tokens.size(); ++i) {
    Token& t = args.tokens[i];
    if (t.kind != TokenKind::Ident) continue;
    if (const Span* span = find(args.text_of(i))) t.span = *span;
  }
}

void append_field_bindings(const TokenBuffer& input, const Fields& fields,
                           const BindingSpans& spans, Builder& out) {
  switch (fields.kind) {
    case Fields::Kind::Unit:
      return;
    case Fields::Kind::Named:
      out.group(Delimiter::Brace, [&] {
        for (std::size_t i = 0; i < fields.fields.size(); ++i) {
          if (i > 0) out.punct(',');
          const std::uint32_t ident = fields.fields[i].ident;
          // The field's own text, raw prefix included, names both the field
          // and the binding; only its span moves to the message.
          const std::string_view name = input.text_of(ident);
          if (const Span* span = spans.find(name)) {
            out.ident(name, *span);
          } else {
            out.copy(ident);
          }
        }
      });
      return;
    case Fields::Kind::Unnamed:
      out.group(Delimiter::Parenthesis, [&] {
        for (std::size_t i = 0; i < fields.fields.size(); ++i) {
          if (i > 0) out.punct(',');
          std::string binding = "_";
          binding += std::to_string(i);
          const Span* span = spans.find(binding);
          // A field that no message reads has no use to agree with, so the call site will do.
          out.ident(binding, span != nullptr ? *span : kCallSite);
        }
      });
      return;
  }
}

}  // namespace qm
