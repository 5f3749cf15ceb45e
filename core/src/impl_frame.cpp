/*
 * Writes generated code as tokens through a Builder, in the order they will be read, so the order
 * of the calls is the syntax. append_impl_frame wraps a body that is already built, while the lint
 * and pattern helpers write parts that go inside such a body. BindingSpans links messages to
 * patterns: it collects the identifiers in the messages' arguments, append_field_bindings asks it
 * for the span of each name it binds, and share_with writes the same choice back into a message's
 * arguments.
 */
#include "impl_frame.hpp"

#include <cstddef>

#include "syntax/print.hpp"
#include "syntax/sort.hpp"
#include "syntax/str.hpp"

namespace qm {
namespace {

// The leading `::` starts the path at the crate names, so a module called `core` in the user's
// scope cannot capture it. With `Result` as `last` this writes `::core::fmt::Result`.
void append_core_fmt_path(StrView last, Builder& out) {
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
  out.open(Delimiter::Brace);
  out.ident("fn");
  out.ident("fmt");
  out.open(Delimiter::Parenthesis);
  out.punct('&');
  out.ident("self");
  out.punct(',');
  out.ident("formatter", kMixedSite);
  out.punct(':');
  out.punct('&');
  out.ident("mut");
  append_core_fmt_path("Formatter", out);
  out.close();
  out.op("->");
  append_core_fmt_path("Result", out);
  out.open(Delimiter::Brace);
  out.append(body);
  out.close();
  out.close();
}

void append_allow(Builder& out, StrView lints) {
  out.punct('#');
  out.open(Delimiter::Bracket);
  out.ident("allow");
  out.open(Delimiter::Parenthesis);
  // For `a,b` the loop finds the comma at 1, writes `a` and a comma and sets start to 2; the next
  // search finds nothing, and `b` is written after the loop with no comma behind it. Nothing trims
  // the names, so the list must hold no spaces.
  std::size_t start = 0;
  for (std::size_t comma = lints.find(','); comma != StrView::npos;
       comma = lints.find(',', start)) {
    out.ident(lints.substr(start, comma - start));
    out.punct(',');
    start = comma + 1;
  }
  out.ident(lints.substr(start));
  out.close();
  out.close();
}

void append_unreached_error(const Error& error, TokenStream& stream, Builder& out) {
  render_error(error, stream);
  // The macro call has the never type, which coerces to whatever the body must return, so the
  // error is not joined by a type mismatch.
  out.ident("unreachable");
  out.punct('!');
  out.open(Delimiter::Parenthesis);
  out.close();
}

bool has_deprecated_field(const TokenBuffer& input, const Fields& fields) {
  for (const Field& field : fields.fields) {
    if (find_first(input, field.attrs, "deprecated") != nullptr) return true;
  }
  return false;
}

void append_binding_lint_allowance(Builder& out, bool deprecated_fields) {
  // Every field is bound, which reads it and keeps it from `dead_code`; so
  // the patterns name a `#[deprecated]` field that no message prints too.
  // `deprecated` only then: naming a lint makes the compiler check it.
  append_allow(out, deprecated_fields ? "unused_variables,unused_assignments,deprecated"
                                      : "unused_variables,unused_assignments");
}

BindingSpans::BindingSpans(const Display* own, const Display* other) {
  // The own message comes first here, and the stable sort below relies on that order to settle
  // names that both messages read.
  const Display* const readers[] = {own, other};
  for (const Display* reader : readers) {
    if (reader == nullptr) continue;
    const TokenStream& args = reader->arguments;
    for (std::uint32_t i = 0; i < args.tokens.size(); ++i) {
      if (args.tokens[i].kind == TokenKind::Ident) {
        reads_.push_back(Read{args.text_of(i), args.tokens[i].span});
      }
    }
  }
  // If the own message reads `a` at span 7 and the other reads it at span 9, both entries stay, 7
  // before 9, and find returns 7. An unstable sort could swap them.
  stable_sort(reads_, [](const Read& a, const Read& b) { return a.name < b.name; });
}

const Span* BindingSpans::find(StrView binding) const {
  // This lands on the first entry not less than `binding`, which may be the end or a greater name,
  // so both are ruled out before the entry is used. The pointer returned leads into reads_ and is
  // good only while this object lives.
  const std::size_t at =
      lower_bound(reads_, binding, [](const Read& read, StrView name) { return read.name < name; });
  if (at == reads_.size() || reads_[at].name != binding) return nullptr;
  return &reads_[at].span;
}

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
      out.open(Delimiter::Brace);
      for (std::size_t i = 0; i < fields.fields.size(); ++i) {
        if (i > 0) out.punct(',');
        const std::uint32_t ident = fields.fields[i].ident;
        // The field's own text, raw prefix included, names both the field
        // and the binding; only its span moves to the message.
        const StrView name = input.text_of(ident);
        if (const Span* span = spans.find(name)) {
          out.ident(name, *span);
        } else {
          // Copying by index keeps the span that the field has in the input.
          out.copy(ident);
        }
      }
      out.close();
      return;
    case Fields::Kind::Unnamed:
      out.open(Delimiter::Parenthesis);
      for (std::size_t i = 0; i < fields.fields.size(); ++i) {
        if (i > 0) out.punct(',');
        // The first field becomes `_0` and the second `_1`; a message's argument must have exactly
        // this text to be matched by find.
        Str binding = "_";
        append_decimal(i, binding);
        // A numbered argument carries its literal's place at the mixed site,
        // and so does its binding: both are ours alone.
        const Span* span = spans.find(binding);
        out.ident(binding, span != nullptr ? *span : kMixedSite);
      }
      out.close();
      return;
  }
}

}  // namespace qm
