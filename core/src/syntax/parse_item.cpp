// The item itself: attributes, visibility, fields, variants, and the error
// helpers every rule shares.
#include "parse.hpp"

#include "assert.hpp"
#include "lang.hpp"
#include "parse_rules.hpp"
#include "str.hpp"
#include "vec.hpp"

namespace qm {

// Walks siblings only: a token's `end` is the index after it and, for a group, after its contents.
// With `a` at 0, a group at 1 whose `end` is 4, and the range 0 to 4, `i` goes 0, 1, 4 and the
// result is 1, the group, not a token inside it.
std::uint32_t last_token(const TokenBuffer& input, TokenRange range) {
  QM_ASSERT(!range.empty() && range.end <= input.size());
  std::uint32_t last = range.begin;
  for (std::uint32_t i = range.begin; i < range.end; i = input.tokens[i].end) last = i;
  return last;
}

namespace syntax {

// At the end of a scope there is no token to point at, so the error goes to the last sibling
// before it, then to the enclosing group if that is empty, and to the call site if the whole input
// is.
Span error_span(const Cursor& c) {
  if (!c.eof()) return c.token().span;
  std::uint32_t begin = c.scope == kNoIndex ? 0 : c.scope + 1;
  if (begin < c.end) return c.buf->tokens[last_token(*c.buf, TokenRange{begin, c.end})].span;
  if (c.scope != kNoIndex) return c.buf->tokens[c.scope].span;
  return kCallSite;
}

namespace {

// The cursor is const, but the state it points to is shared by every copy of it, so an error
// raised inside a nested group reaches parse_derive_input while the rules only pass `Failed` up.
Status fail(const Cursor& c, Str message) {
  c.state->error = error_at(error_span(c), qm::move(message));
  return Status::Failed;
}

}  // namespace

Status expected(const Cursor& c, StrView what) {
  Str message = c.eof() ? "unexpected end of input, expected " : "expected ";
  message += what;
  return fail(c, qm::move(message));
}

Status expected_tried(const Cursor& c) {
  // The recorded attempts belong to one position: a rule must peek at this very token, with no
  // bump in between, before it reports this way.
  QM_ASSERT(c.state->lookahead.holds(c.pos, c.scope));
  return expected(c, c.state->lookahead.describe());
}

Status unexpected_token(const Cursor& c) { return fail(c, "unexpected token"); }

Status too_deep(const Cursor& c) { return fail(c, "nesting too deep"); }

namespace {

// Attribute contents are the compiler's to validate; this only finds the
// path and the shape after it, and takes anything odd as a bare path.
void read_meta(Cursor in, Attribute& a) {
  std::uint32_t begin = in.pos;
  bool leading = in.path_sep();
  if (leading) in.bump(2);
  int segments = 0;
  bool dangling = false;
  std::uint32_t first = in.pos;
  while (in.ident()) {
    in.bump();
    ++segments;
    dangling = in.path_sep();
    if (!dangling) break;
    in.bump(2);
  }
  a.path = TokenRange{begin, in.pos};
  // Set for `#[repr(C)]`, but not for `::a`, `a::b` or a dangling `a::`.
  if (segments == 1 && !leading && !dangling) a.path_ident = first;
  // The group must be the last thing in the attribute; with tokens after it the style falls
  // through to `Path`.
  if (in.any_group() && !in.group(Delimiter::None) && in.next().eof()) {
    a.style = Attribute::Style::List;
    a.list_group = in.pos;
  } else if (in.punct('=')) {
    a.style = Attribute::Style::NameValue;
    a.eq = in.pos;
    // Runs to the end of the brackets unparsed, and is empty for `#[a =]`.
    a.value = TokenRange{in.pos + 1, in.end};
  } else {
    a.style = Attribute::Style::Path;
  }
}

// No visibility is not an error: `vis` is then an empty range at the cursor. Only a malformed
// `pub(in ...)` fails.
Status parse_visibility(Cursor& c, TokenRange& vis) {
  std::uint32_t begin = c.pos;
  if (c.group(Delimiter::None)) {
    // A `$vis` fragment is empty or starts with `pub`; anything else in an
    // invisible group here is a type.
    Cursor in = c.enter();
    if (in.eof() || in.keyword("pub")) c.bump();
  } else if (c.keyword("pub")) {
    c.bump();
    if (c.group(Delimiter::Parenthesis)) {
      // `pub (A, B)` in a tuple struct is `pub` and a tuple type: only these
      // contents make the group a restriction.
      Cursor in = c.enter();
      // The keyword must stand alone: in `pub (crate::A)` more tokens follow, so the group is left
      // for parse_type and `vis` covers just `pub`.
      if ((in.keyword("crate") || in.keyword("self") || in.keyword("super")) && in.next().eof()) {
        c.bump();
      } else if (in.keyword("in")) {
        in.bump();
        QM_TRY(parse_expr_path(in));
        if (!in.eof()) return unexpected_token(in);
        c.bump();
      }
    }
  }
  vis = TokenRange{begin, c.pos};
  return Status::Ok;
}

Status parse_field_type(Cursor& c, Field& f) {
  std::uint32_t begin = c.pos;
  QM_TRY(parse_type(c, true));
  f.ty = TokenRange{begin, c.pos};
  return Status::Ok;
}

// The cursor must be on a brace or parenthesis group, as at_fields checks; whatever is not a brace
// counts as a tuple. `in` walks the contents while `c` stays on the group until the final bump
// steps over it whole.
Status parse_fields(Cursor& c, Fields& out) {
  out.kind = c.group(Delimiter::Brace) ? Fields::Kind::Named : Fields::Kind::Unnamed;
  out.group = c.pos;
  bool named = out.kind == Fields::Kind::Named;
  Cursor in = c.enter();
  while (!in.eof()) {
    Field f;
    std::uint32_t begin = in.pos;
    QM_TRY(parse_attributes(in, &f.attrs));
    QM_TRY(parse_visibility(in, f.vis));
    if (named) {
      if (!in.ident()) return expected(in, "identifier");
      f.ident = in.pos;
      in.bump();
      if (!in.single_colon()) return expected(in, "`:`");
      in.bump();
    }
    QM_TRY(parse_field_type(in, f));
    f.range = TokenRange{begin, in.pos};
    out.fields.push_back(qm::move(f));
    // Together with the loop condition this accepts `A, B` and `A, B,` alike as two fields, and an
    // empty group as none.
    if (in.eof()) break;
    if (!in.punct(',')) return expected(in, "`,`");
    in.bump();
  }
  c.bump();
  return Status::Ok;
}

bool at_fields(const Cursor& c) {
  return c.peek_group(Delimiter::Brace) || c.peek_group(Delimiter::Parenthesis);
}

Status parse_variant(Cursor& c, Variant& v) {
  std::uint32_t begin = c.pos;
  QM_TRY(parse_attributes(c, &v.attrs));
  // The compiler rejects a variant's visibility after expansion, not here.
  TokenRange vis;
  QM_TRY(parse_visibility(c, vis));
  if (!c.ident()) return expected(c, "identifier");
  v.ident = c.pos;
  c.bump();
  if (at_fields(c)) QM_TRY(parse_fields(c, v.fields));
  // Without `=` the discriminant is an empty range after the name or fields. For `A = 1 + 2` with
  // `A` at token 10, `eq` is 11, the discriminant 12 to 15 and the variant's range 10 to 15.
  // parse_expr stops at the comma, which is no operator.
  std::uint32_t discriminant = c.pos;
  if (c.peek_single_eq()) {
    v.eq = c.pos;
    c.bump();
    discriminant = c.pos;
    QM_TRY(parse_expr(c));
  }
  v.discriminant = TokenRange{discriminant, c.pos};
  v.range = TokenRange{begin, c.pos};
  return Status::Ok;
}

Status parse_variants(Cursor& c, DeriveInput& d) {
  d.variants_group = c.pos;
  Cursor in = c.enter();
  while (!in.eof()) {
    Variant v;
    QM_TRY(parse_variant(in, v));
    d.variants.push_back(qm::move(v));
    if (in.eof()) break;
    if (!in.peek_punct(',')) return expected_tried(in);
    in.bump();
  }
  c.bump();
  return Status::Ok;
}

// A struct's body: braced fields, or tuple fields and `;`, or `;` alone;
// the where clause goes before braces or `;`, after a tuple's fields.
Status parse_struct_body(Cursor& c, DeriveInput& d) {
  Generics& g = d.generics;
  QM_TRY(parse_where_clause(c, g));
  // A where clause already read rules out tuple fields, so `has_where` must be tested here. The
  // second call below can then only find the first clause, and never overwrites one.
  if (!g.has_where && c.peek_group(Delimiter::Parenthesis)) {
    QM_TRY(parse_fields(c, d.fields));
    QM_TRY(parse_where_clause(c, g));
  } else if (c.peek_group(Delimiter::Brace)) {
    return parse_fields(c, d.fields);
  }
  if (!c.peek_punct(';')) return expected_tried(c);
  d.semicolon = c.pos;
  c.bump();
  return Status::Ok;
}

// Relies on `kind`, which parse_item sets before it gets here. Unlike a struct, an enum or union
// has no form without braces.
Status parse_braced_body(Cursor& c, DeriveInput& d) {
  QM_TRY(parse_where_clause(c, d.generics));
  if (!c.peek_group(Delimiter::Brace)) return expected_tried(c);
  if (d.kind == DeriveInput::Kind::Enum) return parse_variants(c, d);
  return parse_fields(c, d.fields);
}

Status parse_item(Cursor& c, DeriveInput& d) {
  std::uint32_t begin = c.pos;
  QM_TRY(parse_attributes(c, &d.attrs));
  QM_TRY(parse_visibility(c, d.vis));
  if (c.keyword("struct")) {
    d.kind = DeriveInput::Kind::Struct;
  } else if (c.keyword("enum")) {
    d.kind = DeriveInput::Kind::Enum;
  } else if (c.keyword("union")) {
    d.kind = DeriveInput::Kind::Union;
  } else {
    return expected(c, "`struct`, `enum` or `union`");
  }
  d.keyword = c.pos;
  c.bump();
  if (!c.ident()) return expected(c, "identifier");
  d.ident = c.pos;
  c.bump();
  QM_TRY(parse_generics(c, d.generics));
  if (d.kind == DeriveInput::Kind::Struct) {
    QM_TRY(parse_struct_body(c, d));
  } else {
    QM_TRY(parse_braced_body(c, d));
  }
  d.range = TokenRange{begin, c.pos};
  // The item must use up the input: a leftover token, such as a `;` after a braced struct, is an
  // error.
  if (!c.eof()) return unexpected_token(c);
  return Status::Ok;
}

}  // namespace

Status parse_attributes(Cursor& c, Vec<Attribute>* out) {
  while (c.punct('#')) {
    Cursor bracket = c.next();
    // An inner attribute, `#![...]`, fails here because `!` is not a bracket group.
    if (!bracket.group(Delimiter::Bracket)) return expected(bracket, "`[`");
    Attribute a;
    // Covers the `#` and the whole bracket group: for `#[a]` at token 0 that is 0 to 3.
    a.range = TokenRange{c.pos, bracket.next().pos};
    a.bracket = bracket.pos;
    Cursor in = bracket.enter();
    // `#[$m]` hands the meta over in an invisible group.
    while (in.group(Delimiter::None) && in.next().eof()) in = in.enter();
    read_meta(in, a);
    if (out != nullptr) out->push_back(a);
    c = bracket.next();
  }
  return Status::Ok;
}

}  // namespace syntax

// Explicit instantiation definitions: they emit these members of `Result<DeriveInput>` in this
// translation unit, whether or not the code here uses them.
template Result<DeriveInput>::Result(DeriveInput&&);
template Result<DeriveInput>::Result(Error);
template Result<DeriveInput>::~Result();

// `state` lives on this stack frame and the cursors point into it, so the error is moved out
// before returning. A half-filled `d` is dropped on failure. Empty input fails in parse_item, with
// the call site as its span.
Result<DeriveInput> parse_derive_input(const TokenBuffer& input) {
  syntax::ParseState state;
  syntax::Cursor c;
  c.buf = &input;
  c.state = &state;
  c.end = input.size();
  // An item passed through a macro as one fragment.
  while (c.group(Delimiter::None) && c.next().eof()) c = c.enter();
  DeriveInput d;
  if (syntax::parse_item(c, d) == syntax::Status::Failed) {
    // Holds as long as a rule returns `Failed` only by way of fail(), which stores the error; a
    // new rule must keep to that.
    QM_ASSERT(state.error.has_value());
    return qm::move(*state.error);
  }
  return d;
}

}  // namespace qm
