// Expressions, for discriminants and array lengths. Only the extent matters,
// so precedence is ignored: an expression is operands joined by binary
// operators, each operand prefix operators, a primary and postfix forms.
// Delimited groups are stepped over whole; their contents are the
// compiler's to check.

#include "parse_rules.hpp"
#include "str.hpp"

namespace qm::syntax {
namespace {

// Longest first, so that `<<=` is not read as `<` then `<=`.
constexpr StrView kBinaryOperators[] = {
    "<<=", ">>=", "..=", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+=", "-=", "*=", "/=",
    "%=",  "^=",  "&=",  "|=", "..", "+",  "-",  "*",  "/",  "%",  "^",  "&",  "|",  "<",  ">"};

// The length in punctuation tokens of the operator at the cursor, written
// joint as the compiler writes operators; 0 when there is none.
int operator_length(const Cursor& c, StrView op) {
  Cursor at = c;
  for (std::size_t i = 0; i < op.size(); ++i) {
    if (!at.punct(op[i])) return 0;
    if (i + 1 < op.size() && at.token().spacing() != Spacing::Joint) return 0;
    at.bump();
  }
  return static_cast<int>(op.size());
}

int binary_operator_length(const Cursor& c) {
  for (StrView op : kBinaryOperators) {
    if (int n = operator_length(c, op)) return n;
  }
  return c.single_eq() ? 1 : 0;
}

int range_operator_length(const Cursor& c) {
  if (int n = operator_length(c, "..=")) return n;
  return operator_length(c, "..");
}

// Whether an operand can start here, for the open end of a range `1..`.
bool starts_operand(const Cursor& c, bool no_struct) {
  if (c.eof()) return false;
  if (c.group(Delimiter::Brace)) return !no_struct;
  if (c.literal() || c.any_group() || c.ident() || c.path_sep() || c.lifetime()) return true;
  return c.punct('-') || c.punct('!') || c.punct('*') || c.punct('&') || c.punct('|') ||
         c.punct('<') || c.punct('.') || c.punct('#');
}

Status parse_expr_level(Cursor& c, bool no_struct);

Status expect_block(Cursor& c) {
  if (!c.group(Delimiter::Brace)) return expected(c, "`{`");
  c.bump();
  return Status::Ok;
}

// A pattern, up to the `=` of `let` or the `in` of `for`. Patterns hold
// range operators such as `..=`, but never a lone `=` or an `in`.
Status skip_pattern(Cursor& c, bool to_in) {
  for (;;) {
    if (c.eof()) return expected(c, to_in ? "`in`" : "`=`");
    if (to_in ? c.keyword("in") : c.single_eq()) break;
    if (int n = range_operator_length(c)) {
      c.bump(n);
    } else {
      c.bump();
    }
  }
  c.bump();
  return Status::Ok;
}

Status parse_if(Cursor& c) {
  for (;;) {
    c.bump();
    QM_TRY(parse_expr_level(c, true));
    QM_TRY(expect_block(c));
    if (!c.keyword("else")) return Status::Ok;
    c.bump();
    if (!c.keyword("if")) return expect_block(c);
  }
}

Status parse_closure(Cursor& c, bool no_struct) {
  while (c.keyword("static") || c.keyword("async") || c.keyword("move")) c.bump();
  if (c.punct_pair('|', '|')) {
    c.bump(2);
  } else {
    if (!c.punct('|')) return expected(c, "`|`");
    c.bump();
    // Or-patterns among closure parameters must be parenthesised, so the
    // first `|` at this level closes them.
    while (!c.punct('|')) {
      if (c.eof()) return expected(c, "`|`");
      c.bump();
    }
    c.bump();
  }
  if (c.punct_pair('-', '>')) {
    c.bump(2);
    QM_TRY(parse_type(c, false));
    return expect_block(c);
  }
  return parse_expr_level(c, no_struct);
}

bool starts_closure(const Cursor& c) {
  Cursor at = c;
  while (at.keyword("static") || at.keyword("async") || at.keyword("move")) at.bump();
  return at.punct('|');
}

Status parse_labelled(Cursor& c, bool no_struct) {
  c.bump(2);
  if (!c.single_colon()) return expected(c, "`:`");
  c.bump();
  if (c.peek_keyword("loop") || c.peek_keyword("while") || c.peek_keyword("for") ||
      c.peek_group(Delimiter::Brace)) {
    return parse_expr_level(c, no_struct);
  }
  return expected_tried(c);
}

// `break`, `return` and their kin take an optional operand.
Status parse_jump(Cursor& c, bool no_struct) {
  bool takes_label = c.keyword("break") || c.keyword("continue");
  c.bump();
  if (takes_label && c.lifetime()) c.bump(2);
  if (starts_operand(c, no_struct)) return parse_expr_level(c, no_struct);
  return Status::Ok;
}

// `loop {`, `unsafe {`, `const {`, `async {` and `async move {`: how many
// keywords come before the block, 0 for none. Kept out of the recursive
// rules, whose frames every level of nesting pays for.
int block_keywords(const Cursor& c) {
  if (c.keyword("loop")) return 1;
  Cursor after = c.next();
  if ((c.keyword("unsafe") || c.keyword("const") || c.keyword("async")) &&
      after.group(Delimiter::Brace)) {
    return 1;
  }
  if (c.keyword("async") && after.keyword("move") && after.next().group(Delimiter::Brace)) {
    return 2;
  }
  return 0;
}

// A macro call in expression position: `!` and a delimited group.
bool at_expr_macro_call(const Cursor& c) {
  if (!c.punct('!')) return false;
  Cursor group = c.next();
  return group.any_group() && !group.group(Delimiter::None);
}

// An expression passed through a macro as one fragment.
Status parse_invisible_expr(Cursor& c) {
  Cursor in = c.enter();
  if (!in.eof()) {
    QM_TRY(parse_expr_level(in, false));
    if (!in.eof()) return unexpected_token(in);
  }
  c.bump();
  return Status::Ok;
}

Status parse_keyword_primary(Cursor& c, bool no_struct, bool* handled) {
  *handled = true;
  if (c.keyword("if")) return parse_if(c);
  if (c.keyword("match") || c.keyword("while")) {
    c.bump();
    QM_TRY(parse_expr_level(c, true));
    return expect_block(c);
  }
  if (c.keyword("for")) {
    c.bump();
    QM_TRY(skip_pattern(c, true));
    QM_TRY(parse_expr_level(c, true));
    return expect_block(c);
  }
  if (int n = block_keywords(c)) {
    c.bump(n);
    return expect_block(c);
  }
  if (starts_closure(c)) return parse_closure(c, no_struct);
  if (c.keyword("break") || c.keyword("continue") || c.keyword("return") || c.keyword("yield") ||
      c.keyword("become")) {
    return parse_jump(c, no_struct);
  }
  *handled = false;
  return Status::Ok;
}

Status parse_primary(Cursor& c, bool no_struct) {
  if (c.eof()) return expected(c, "expression");
  if (c.group(Delimiter::None)) return parse_invisible_expr(c);
  if (c.literal() || c.any_group()) {
    c.bump();
    return Status::Ok;
  }
  if (c.lifetime()) return parse_labelled(c, no_struct);
  bool handled = false;
  QM_TRY(parse_keyword_primary(c, no_struct, &handled));
  if (handled) return Status::Ok;
  if (!c.ident() && !c.path_sep() && !c.punct('<')) return expected(c, "expression");
  QM_TRY(parse_expr_path(c));
  if (at_expr_macro_call(c)) {
    c.bump(2);
  } else if (!no_struct && c.group(Delimiter::Brace)) {
    c.bump();
  }
  return Status::Ok;
}

Status parse_postfix(Cursor& c) {
  for (;;) {
    if (c.punct('?') || c.group(Delimiter::Parenthesis) || c.group(Delimiter::Bracket)) {
      c.bump();
    } else if (c.punct('.') && range_operator_length(c) == 0) {
      c.bump();
      if (c.literal()) {
        c.bump();
        continue;
      }
      if (!c.ident()) return expected(c, "identifier");
      c.bump();
      if (c.path_sep() && c.next().next().punct('<')) {
        c.bump(2);
        QM_TRY(parse_generic_args(c));
      }
    } else if (c.keyword("as")) {
      c.bump();
      QM_TRY(parse_type(c, false));
    } else {
      return Status::Ok;
    }
  }
}

// Prefix operators, outer attributes, `let` scrutinee heads and open-start
// ranges; true in `*done` when the expression ended with them. Attributes
// may stand before every operand, as the compiler's grammar has them.
Status parse_prefix(Cursor& c, bool no_struct, bool* done) {
  *done = false;
  for (;;) {
    if (c.punct('#')) {
      QM_TRY(parse_attributes(c, nullptr));
    } else if (c.punct('-') || c.punct('!') || c.punct('*')) {
      c.bump();
    } else if (c.punct('&')) {
      c.bump();
      if (c.keyword("raw") && (c.next().keyword("const") || c.next().keyword("mut"))) {
        c.bump(2);
      } else if (c.keyword("mut")) {
        c.bump();
      }
    } else if (c.keyword("let")) {
      c.bump();
      QM_TRY(skip_pattern(c, false));
    } else if (int n = range_operator_length(c)) {
      c.bump(n);
      if (!starts_operand(c, no_struct)) {
        *done = true;
        return Status::Ok;
      }
    } else {
      return Status::Ok;
    }
  }
}

Status parse_expr_level(Cursor& c, bool no_struct) {
  DepthGuard guard(c);
  if (guard.exceeded()) return too_deep(c);
  for (;;) {
    bool done = false;
    QM_TRY(parse_prefix(c, no_struct, &done));
    if (done) return Status::Ok;
    QM_TRY(parse_primary(c, no_struct));
    QM_TRY(parse_postfix(c));
    int n = binary_operator_length(c);
    if (n == 0) return Status::Ok;
    bool range = range_operator_length(c) == n;
    c.bump(n);
    if (range && !starts_operand(c, no_struct)) return Status::Ok;
  }
}

}  // namespace

Status parse_expr(Cursor& c) { return parse_expr_level(c, false); }

}  // namespace qm::syntax
