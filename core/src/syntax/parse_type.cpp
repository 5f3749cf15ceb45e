// Types, paths, generic arguments and bounds. The parser only has to find
// where each of these ends and what kind of bound or type it is, so it keeps
// no tree of its own below the ranges the AST records.
#include "parse_rules.hpp"

namespace qm::syntax {
namespace {

Status parse_bound(Cursor& c, Bound& out);

bool peek_bound(const Cursor& c) {
  c.tried(Expectation{"bound", false});
  return c.lifetime() || c.group(Delimiter::Parenthesis) || c.group(Delimiter::None) ||
         c.punct('?') || c.punct('~') || c.path_sep() || c.ident();
}

bool starts_fn_pointer(const Cursor& c) {
  return c.keyword("fn") || c.keyword("unsafe") || c.keyword("extern");
}

// The arguments of a parenthesised path segment, `Fn(A, B) -> C`.
Status parse_paren_args(Cursor& c) {
  Cursor in = c.enter();
  while (!in.eof()) {
    QM_TRY(parse_type(in, true));
    if (in.eof()) break;
    if (!in.punct(',')) return expected(in, "`,`");
    in.bump();
  }
  c.bump();
  if (c.punct_pair('-', '>')) {
    c.bump(2);
    QM_TRY(parse_type(c, false));
  }
  return Status::Ok;
}

enum class SegmentArgs : std::uint8_t { None, Angle, Paren, AfterPathSep };

// Whether generic arguments follow a path segment, and whether a `::` comes
// first. In an expression, `<` starts generic arguments only after `::`.
SegmentArgs segment_args(const Cursor& c, bool expr_mode) {
  bool turbofish = c.path_sep();
  Cursor s = turbofish ? c.next().next() : c;
  SegmentArgs found = SegmentArgs::None;
  if (s.punct('<') && (turbofish || !expr_mode)) {
    found = SegmentArgs::Angle;
  } else if (s.group(Delimiter::Parenthesis) && !expr_mode) {
    found = SegmentArgs::Paren;
  }
  return found != SegmentArgs::None && turbofish ? SegmentArgs::AfterPathSep : found;
}

// Segments, after a leading `::` where `allow_leading` lets one stand (not
// after a qualified self's `>::`). In an expression, `<` starts generic
// arguments only after `::`.
Status parse_path_segments(Cursor& c, bool expr_mode, bool allow_leading, TypeShape* shape) {
  bool leading = allow_leading && c.path_sep();
  if (leading) c.bump(2);
  std::uint32_t first = c.pos;
  int segments = 0;
  bool args = false;
  for (;;) {
    if (!c.ident()) return expected(c, "identifier");
    c.bump();
    ++segments;
    SegmentArgs kind = segment_args(c, expr_mode);
    if (kind == SegmentArgs::AfterPathSep) {
      c.bump(2);
      kind = c.punct('<') ? SegmentArgs::Angle : SegmentArgs::Paren;
    }
    if (kind == SegmentArgs::Angle) {
      QM_TRY(parse_generic_args(c));
      args = true;
    } else if (kind == SegmentArgs::Paren) {
      QM_TRY(parse_paren_args(c));
      args = true;
    }
    if (!c.path_sep()) break;
    c.bump(2);
  }
  if (shape != nullptr) {
    shape->single_segment = segments == 1 && !leading;
    shape->plain_ident = shape->single_segment && !args ? first : kNoIndex;
  }
  return Status::Ok;
}

// `<T as Trait>::` then segments.
Status parse_qualified_path(Cursor& c, bool expr_mode) {
  Cursor in = c;
  in.bump();
  QM_TRY(parse_type(in, false));
  bool has_trait = in.peek_keyword("as");
  if (has_trait) {
    in.bump();
    QM_TRY(parse_path_segments(in, false, true, nullptr));
  }
  if (!in.peek_punct('>')) return expected_tried(in);
  in.bump();
  if (!in.path_sep()) return expected(in, "`::`");
  in.bump(2);
  c = in;
  return parse_path_segments(c, expr_mode, false, nullptr);
}

Status parse_path(Cursor& c, bool expr_mode, TypeShape* shape) {
  if (shape != nullptr) *shape = TypeShape{};
  if (c.punct('<')) return parse_qualified_path(c, expr_mode);
  return parse_path_segments(c, expr_mode, true, shape);
}

Status parse_paren_type(Cursor& c) {
  Cursor in = c.enter();
  while (!in.eof()) {
    QM_TRY(parse_type(in, true));
    if (in.eof()) break;
    if (!in.punct(',')) return expected(in, "`,`");
    in.bump();
  }
  c.bump();
  return Status::Ok;
}

Status parse_slice_or_array(Cursor& c) {
  Cursor in = c.enter();
  QM_TRY(parse_type(in, true));
  if (!in.eof()) {
    if (!in.punct(';')) return expected(in, "`;`");
    in.bump();
    QM_TRY(parse_expr(in));
    if (!in.eof()) return unexpected_token(in);
  }
  c.bump();
  return Status::Ok;
}

// `fn(x: u8, _: u16, ...)` with the qualifiers before it.
Status parse_fn_params(Cursor& c) {
  if (!c.group(Delimiter::Parenthesis)) return expected(c, "`(`");
  Cursor in = c.enter();
  while (!in.eof()) {
    QM_TRY(parse_attributes(in, nullptr));
    if (in.ident() && in.next().single_colon()) in.bump(2);
    if (in.punct_pair('.', '.') && in.next().punct_pair('.', '.')) {
      in.bump(3);
    } else {
      QM_TRY(parse_type(in, true));
    }
    if (in.eof()) break;
    if (!in.punct(',')) return expected(in, "`,`");
    in.bump();
  }
  c.bump();
  return Status::Ok;
}

Status parse_fn_pointer(Cursor& c) {
  if (c.keyword("unsafe")) c.bump();
  if (c.keyword("extern")) {
    c.bump();
    if (c.literal()) c.bump();
  }
  if (!c.keyword("fn")) return expected(c, "`fn`");
  c.bump();
  QM_TRY(parse_fn_params(c));
  if (c.punct_pair('-', '>')) {
    c.bump(2);
    QM_TRY(parse_type(c, false));
  }
  return Status::Ok;
}

// The rules on the recursion of types keep their frames small, since the
// deepest accepted input nests thousands of them: what needs a cursor or a
// list of its own goes in a helper that returns before the recursion goes on.

// A trait object's or an opaque type's bounds: at least one, and only one
// where `+` would be ambiguous.
Status parse_object_bounds(Cursor& c, bool allow_plus) {
  if (allow_plus) {
    bool any = false;
    QM_TRY(skip_bounds(c, &any));
    return any ? Status::Ok : expected_tried(c);
  }
  if (!peek_bound(c)) return expected(c, "bound");
  Bound bound;
  return parse_bound(c, bound);
}

Status parse_invisible_type(Cursor& c) {
  Cursor in = c.enter();
  QM_TRY(parse_type(in, true));
  if (!in.eof()) return unexpected_token(in);
  c.bump();
  return Status::Ok;
}

// `&'a mut` or `*const` before a type; `*found` is false when there is none.
Status skip_pointer_prefix(Cursor& c, bool* found) {
  *found = true;
  if (c.punct('&')) {
    c.bump();
    if (c.lifetime()) c.bump(2);
    if (c.keyword("mut")) c.bump();
  } else if (c.punct('*')) {
    c.bump();
    if (!c.peek_keyword("const") && !c.peek_keyword("mut")) return expected_tried(c);
    c.bump();
  } else {
    *found = false;
  }
  return Status::Ok;
}

// `!` and a delimited group after a path: a macro call.
bool at_macro_call(const Cursor& c) {
  if (!c.punct('!')) return false;
  Cursor group = c.next();
  return group.any_group() && !group.group(Delimiter::None);
}

bool at_object_type(const Cursor& c) {
  return (c.keyword("impl") || c.keyword("dyn")) && !c.next().path_sep();
}

// A path type, a macro call in type position, and `Path + Bounds`.
Status parse_path_type(Cursor& c, bool allow_plus, TypeShape* shape) {
  // parse_path's two cases, called from here: one frame less on the
  // recursion of types.
  if (c.punct('<')) {
    QM_TRY(parse_qualified_path(c, false));
  } else {
    QM_TRY(parse_path_segments(c, false, true, shape));
  }
  if (at_macro_call(c)) {
    c.bump(2);
    if (shape != nullptr) *shape = TypeShape{};
    return Status::Ok;
  }
  if (allow_plus && c.punct('+')) {
    if (shape != nullptr) *shape = TypeShape{};
    c.bump();
    bool any = false;
    return skip_bounds(c, &any);
  }
  return Status::Ok;
}

// `for<'a>` before a function pointer or a trait path.
Status parse_for_type(Cursor& c, bool allow_plus) {
  QM_TRY(parse_for_lifetimes(c));
  if (starts_fn_pointer(c)) return parse_fn_pointer(c);
  return parse_path_type(c, allow_plus, nullptr);
}

// `Item: Bounds` among generic arguments.
Status parse_constraint_bounds(Cursor& c) {
  c.bump();
  bool any = false;
  return skip_bounds(c, &any);
}

Status parse_generic_arg(Cursor& c) {
  if (c.lifetime()) {
    c.bump(2);
    return Status::Ok;
  }
  if (c.literal() || c.punct('-') || c.group(Delimiter::Brace) || c.group(Delimiter::None)) {
    return parse_const_arg(c);
  }
  TypeShape shape;
  QM_TRY(parse_type(c, true, &shape));
  if (!shape.single_segment) return Status::Ok;
  if (c.single_eq()) {
    c.bump();
    return parse_const_arg(c);
  }
  if (c.single_colon()) return parse_constraint_bounds(c);
  return Status::Ok;
}

// `use<'a, T>`, the precise capturing bound.
bool at_use_bound(const Cursor& c) { return c.keyword("use") && c.next().punct('<'); }

// `(Bound)`, or a bound passed through a macro as one fragment.
Status parse_grouped_bound(Cursor& c, Bound& out) {
  bool invisible = c.group(Delimiter::None);
  Cursor in = c.enter();
  Bound inner;
  QM_TRY(parse_bound(in, inner));
  if (!in.eof()) return unexpected_token(in);
  c.bump();
  out.kind = invisible || inner.kind == Bound::Kind::Trait ? inner.kind : Bound::Kind::Other;
  return Status::Ok;
}

Status parse_bound(Cursor& c, Bound& out) {
  DepthGuard guard(c);
  if (guard.exceeded()) return too_deep(c);
  std::uint32_t begin = c.pos;
  out.kind = Bound::Kind::Trait;
  if (c.lifetime()) {
    c.bump(2);
    out.kind = Bound::Kind::Lifetime;
  } else if (c.group(Delimiter::Parenthesis) || c.group(Delimiter::None)) {
    QM_TRY(parse_grouped_bound(c, out));
  } else if (at_use_bound(c)) {
    c.bump();
    QM_TRY(parse_generic_args(c));
    out.kind = Bound::Kind::Other;
  } else {
    // Modifiers first, then binder: `~const ?for<'a> Trait` in any
    // combination the compiler may grow.
    for (;;) {
      if (c.punct('~') || c.punct('?') || c.punct('!') || c.keyword("const") ||
          c.keyword("async")) {
        c.bump();
      } else if (c.keyword("for")) {
        QM_TRY(parse_for_lifetimes(c));
      } else {
        break;
      }
    }
    if (!c.ident() && !c.path_sep()) return expected(c, "bound");
    QM_TRY(parse_path_segments(c, false, true, nullptr));
  }
  out.range = TokenRange{begin, c.pos};
  return Status::Ok;
}

}  // namespace

Status parse_type(Cursor& c, bool allow_plus, TypeShape* shape) {
  DepthGuard guard(c);
  if (guard.exceeded()) return too_deep(c);
  if (shape != nullptr) *shape = TypeShape{};
  // A reference or a pointer only prefixes the type after it: a loop
  // rather than a level of recursion.
  for (;;) {
    bool prefix = false;
    QM_TRY(skip_pointer_prefix(c, &prefix));
    if (!prefix) break;
    allow_plus = false;
    shape = nullptr;
  }
  if (c.eof()) return expected(c, "type");
  if (c.group(Delimiter::None)) return parse_invisible_type(c);
  if (c.group(Delimiter::Parenthesis)) return parse_paren_type(c);
  if (c.group(Delimiter::Bracket)) return parse_slice_or_array(c);
  if (c.punct('!') || c.keyword("_")) {
    c.bump();
    return Status::Ok;
  }
  if (starts_fn_pointer(c)) return parse_fn_pointer(c);
  if (c.keyword("for")) return parse_for_type(c, allow_plus);
  if (at_object_type(c)) {
    c.bump();
    return parse_object_bounds(c, allow_plus);
  }
  if (c.punct('<') || c.ident() || c.path_sep()) return parse_path_type(c, allow_plus, shape);
  return expected(c, "type");
}

Status parse_type_path(Cursor& c, TypeShape* shape) { return parse_path(c, false, shape); }

Status parse_expr_path(Cursor& c) { return parse_path(c, true, nullptr); }

Status parse_generic_args(Cursor& c) {
  c.bump();
  for (;;) {
    if (c.punct('>')) break;
    QM_TRY(parse_generic_arg(c));
    if (c.peek_punct('>')) break;
    if (!c.peek_punct(',')) return expected_tried(c);
    c.bump();
  }
  c.bump();
  return Status::Ok;
}

Status parse_const_arg(Cursor& c) {
  if (c.lifetime()) {
    c.bump(2);
  } else if (c.literal() || c.group(Delimiter::Brace) || c.group(Delimiter::None)) {
    c.bump();
  } else if (c.punct('-')) {
    c.bump();
    if (!c.literal()) return expected(c, "literal");
    c.bump();
  } else {
    return parse_type(c, true);
  }
  return Status::Ok;
}

// The bounds loop, keeping the bounds in `out` unless it is null; `*any`
// tells whether there was one.
static Status parse_bound_list(Cursor& c, BoundList* out, bool* any) {
  *any = false;
  if (!peek_bound(c)) return Status::Ok;
  for (;;) {
    Bound bound;
    QM_TRY(parse_bound(c, bound));
    *any = true;
    if (out != nullptr) out->bounds.push_back(bound);
    if (!c.peek_punct('+')) return Status::Ok;
    c.bump();
    if (!peek_bound(c)) {
      if (out != nullptr) out->trailing_plus = true;
      return Status::Ok;
    }
  }
}

Status parse_bounds(Cursor& c, BoundList& out) {
  out = BoundList{};
  std::uint32_t begin = c.pos;
  bool any = false;
  QM_TRY(parse_bound_list(c, &out, &any));
  out.range = TokenRange{begin, c.pos};
  return Status::Ok;
}

Status skip_bounds(Cursor& c, bool* any) { return parse_bound_list(c, nullptr, any); }

Status parse_for_lifetimes(Cursor& c) {
  c.bump();
  if (!c.punct('<')) return expected(c, "`<`");
  c.bump();
  for (;;) {
    if (c.punct('>')) break;
    QM_TRY(parse_attributes(c, nullptr));
    if (c.lifetime()) {
      c.bump(2);
    } else if (c.ident()) {
      c.bump();
    } else {
      return expected(c, "lifetime");
    }
    if (c.single_colon()) {
      c.bump();
      bool any = false;
      QM_TRY(skip_bounds(c, &any));
    }
    if (c.peek_punct('>')) break;
    if (!c.peek_punct(',')) return expected_tried(c);
    c.bump();
  }
  c.bump();
  return Status::Ok;
}

}  // namespace qm::syntax
