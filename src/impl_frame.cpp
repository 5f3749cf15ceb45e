#include "impl_frame.hpp"

#include <cstddef>
#include <string>

#include "syntax/print.hpp"

namespace qm {
namespace {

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
    out.group(Delimiter::Brace, [&] { out.append(body); });
  });
}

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

void append_field_bindings(const Fields& fields, Builder& out) {
  switch (fields.kind) {
    case Fields::Kind::Unit:
      return;
    case Fields::Kind::Named:
      out.group(Delimiter::Brace, [&] {
        for (std::size_t i = 0; i < fields.fields.size(); ++i) {
          if (i > 0) out.punct(',');
          out.copy(fields.fields[i].ident);
        }
      });
      return;
    case Fields::Kind::Unnamed:
      out.group(Delimiter::Parenthesis, [&] {
        for (std::size_t i = 0; i < fields.fields.size(); ++i) {
          if (i > 0) out.punct(',');
          std::string binding = "_";
          binding += std::to_string(i);
          out.ident(binding);
        }
      });
      return;
  }
}

}  // namespace qm
