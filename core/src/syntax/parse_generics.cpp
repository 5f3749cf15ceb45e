// The item's generic parameter list and where clause.
#include "parse_rules.hpp"

namespace qm::syntax {
namespace {

// A lifetime takes two tokens, so `name` is the index of the first and the cursor moves by 2.
// Without a colon the bounds keep an empty range just after the name; otherwise parse_bounds
// resets the whole list.
Status parse_lifetime_param(Cursor& c, GenericParam& p) {
  p.kind = GenericParam::Kind::Lifetime;
  p.name = c.pos;
  c.bump(2);
  p.bounds.range = TokenRange{c.pos, c.pos};
  if (c.peek_single_colon()) {
    p.colon = c.pos;
    c.bump();
    QM_TRY(parse_bounds(c, p.bounds));
  }
  return Status::Ok;
}

// For `const N: usize = 3` with `const` at token 5, `name` is 6, `colon` 7, `const_type` 8 to 9,
// `eq` 9 and `default_value` 10 to 11, range ends being exclusive.
Status parse_const_param(Cursor& c, GenericParam& p) {
  p.kind = GenericParam::Kind::Const;
  p.const_token = c.pos;
  c.bump();
  if (!c.ident()) return expected(c, "identifier");
  p.name = c.pos;
  c.bump();
  if (!c.single_colon()) return expected(c, "`:`");
  p.colon = c.pos;
  c.bump();
  std::uint32_t type_begin = c.pos;
  QM_TRY(parse_type(c, true));
  p.const_type = TokenRange{type_begin, c.pos};
  if (c.peek_single_eq()) {
    p.eq = c.pos;
    c.bump();
    std::uint32_t value_begin = c.pos;
    // Not parse_expr, which takes `>` as a binary operator and would run past the end of the
    // parameter list.
    QM_TRY(parse_const_arg(c));
    p.default_value = TokenRange{value_begin, c.pos};
  }
  return Status::Ok;
}

Status parse_type_param(Cursor& c, GenericParam& p) {
  p.kind = GenericParam::Kind::Type;
  p.name = c.pos;
  c.bump();
  p.bounds.range = TokenRange{c.pos, c.pos};
  // The peeking tests also record what was looked for at this token, so a later expected_tried in
  // parse_generics can name `:` and `=` beside `,` and `>`.
  if (c.peek_single_colon()) {
    p.colon = c.pos;
    c.bump();
    QM_TRY(parse_bounds(c, p.bounds));
  }
  if (c.peek_single_eq()) {
    p.eq = c.pos;
    c.bump();
    std::uint32_t value_begin = c.pos;
    QM_TRY(parse_type(c, true));
    p.default_value = TokenRange{value_begin, c.pos};
  }
  return Status::Ok;
}

Status parse_predicate(Cursor& c, WherePredicate& p) {
  std::uint32_t begin = c.pos;
  if (c.lifetime()) {
    p.kind = WherePredicate::Kind::Lifetime;
    p.attrs = TokenRange{begin, begin};
    p.for_lifetimes = p.attrs;
    p.bounded = TokenRange{c.pos, c.pos + 2};
    c.bump(2);
  } else {
    p.kind = WherePredicate::Kind::Type;
    QM_TRY(parse_attributes(c, nullptr));
    p.attrs = TokenRange{begin, c.pos};
    std::uint32_t for_begin = c.pos;
    if (c.keyword("for")) QM_TRY(parse_for_lifetimes(c));
    p.for_lifetimes = TokenRange{for_begin, c.pos};
    std::uint32_t type_begin = c.pos;
    TypeShape shape;
    // `plain_ident` is set for a bare `T` but stays kNoIndex for `T::Item`, `Vec<T>` or `&T`.
    QM_TRY(parse_type(c, false, &shape));
    p.bounded = TokenRange{type_begin, c.pos};
    p.plain_ident = shape.plain_ident;
  }
  if (!c.single_colon()) return expected(c, "`:`");
  p.colon = c.pos;
  c.bump();
  QM_TRY(parse_bounds(c, p.bounds));
  p.range = TokenRange{begin, c.pos};
  return Status::Ok;
}

}  // namespace

Status parse_generics(Cursor& c, Generics& out) {
  if (!c.peek_punct('<')) return Status::Ok;
  out.lt = c.pos;
  c.bump();
  // An empty `<>` yields no parameters. At the end of input no test matches, so the loop fails in
  // its last branch rather than spinning.
  while (!c.peek_punct('>')) {
    GenericParam p;
    std::uint32_t begin = c.pos;
    QM_TRY(parse_attributes(c, nullptr));
    p.attrs = TokenRange{begin, c.pos};
    if (c.peek_lifetime()) {
      QM_TRY(parse_lifetime_param(c, p));
    } else if (c.peek_keyword("const")) {
      QM_TRY(parse_const_param(c, p));
    } else if (c.peek_ident()) {
      QM_TRY(parse_type_param(c, p));
    } else {
      return expected_tried(c);
    }
    // Taken before the comma, which is therefore outside `range`.
    p.range = TokenRange{begin, c.pos};
    bool comma = c.peek_punct(',');
    if (comma) {
      p.comma = c.pos;
      c.bump();
    }
    out.params.push_back(qm::move(p));
    if (!comma && !c.peek_punct('>')) return expected_tried(c);
  }
  out.gt = c.pos;
  c.bump();
  return Status::Ok;
}

Status parse_where_clause(Cursor& c, Generics& out) {
  if (!c.peek_keyword("where")) return Status::Ok;
  WhereClause& clause = out.where_clause;
  out.has_where = true;
  clause.where_token = c.pos;
  c.bump();
  // A bare `where` and a trailing comma both pass. A predicate without a comma ends the loop, and
  // the caller decides whether the next token fits.
  while (!c.eof() && !c.group(Delimiter::Brace) && !c.punct(';')) {
    WherePredicate p;
    QM_TRY(parse_predicate(c, p));
    bool comma = c.peek_punct(',');
    if (comma) {
      p.comma = c.pos;
      c.bump();
    }
    clause.predicates.push_back(qm::move(p));
    if (!comma) break;
  }
  clause.range = TokenRange{clause.where_token, c.pos};
  return Status::Ok;
}

}  // namespace qm::syntax
