/*
 * Checks parsing a derive's input from lexed tokens into its syntax tree. Parsed takes a source
 * through the lexer and the parser and turns the indices, ranges and spans in the tree back into
 * source text, so that expectations can be written as plain strings. The tests go from accepted
 * forms to exact errors, then nesting limits, then the contents of the tree. Invisible groups come
 * last, with buffers edited after lexing because no source text can spell them.
 */
#include "syntax/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support.hpp"

namespace qm {
namespace {

// A lexed source with its parse, kept together since the AST indexes the
// buffer.
struct Parsed {
  // Members are initialized in the order they are declared, and `lexed` is made from `source`, so
  // this one has to stay first. It is a copy, which lets a Parsed built from a temporary string
  // keep its text.
  std::string source;
  LexedSource lexed;
  // A placeholder until the constructor's body runs the parser, which needs `lexed` to be
  // complete.
  Result<DeriveInput> item = Error{"not parsed", kCallSite, kCallSite};

  explicit Parsed(std::string_view text) : source(text), lexed(test::lex_source(source)) {
    item = parse_derive_input(lexed.buffer);
  }
  const DeriveInput& ok() const {
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(item.ok()) << source << "\n  -> " << item.error().message;
    return item.value();
  }
  std::string text(std::uint32_t index) const {
    // An absent token is given a text of its own, so that a test can tell it from a token that is
    // there.
    if (index == kNoIndex) return "<none>";
    return std::string(lexed.buffer.text_of(index));
  }
  // The source text a range covers, "" when empty.
  std::string range(TokenRange r) const {
    if (r.empty()) return "";
    const ByteRange first = lexed.ranges[r.begin];
    // A group's token comes before its contents, so the highest index in a range may lie inside a
    // group and end too early. last_token finds the tree that closes the range instead: for `(u8,
    // u8)` the text has to run to the `)`, not to the second `u8`.
    const ByteRange last = lexed.ranges[last_token(lexed.buffer, r)];
    return source.substr(first.begin, last.end - first.begin);
  }
  std::string span(Span s) const { return test::span_text(lexed, source, s); }
};

// Items the compiler can hand a derive. Each is checked to parse, and the
// field or variant after the interesting piece proves where it ended.
TEST(ParseDeriveInput, AcceptsItemForms) {
  // Some of these are here for one hard spot. In `U: Tr<Vec<u8>>= u8>` the run `>>=` closes two
  // lists and then starts the default. Bounds may end in `+` or be empty, as in `T::X:`.
  // Attributes are accepted whatever their brackets hold, `#[]` and `#[= 1]` among them, since
  // they may belong to some other tool.
  const char* const items[] = {
      "struct S;",
      "struct S {}",
      "struct S();",
      "struct S { a: u8, pub b: u16, }",
      "struct S(#[a] pub u8, pub(crate) u16,);",
      "struct S(pub(self) u8, pub(super) u8, pub(in crate::a) u8, pub(in self) u8);",
      "pub(crate) struct S<T>(T) where T: Clone;",
      "struct S<T> where T: Clone { x: T }",
      "struct S<T> where T: Clone;",
      "struct S where {}",
      "union U { a: u8, b: f32 }",
      "enum E {}",
      "enum E { A, B(u8), C { x: u8 }, }",
      "enum E { #[a] A(#[b] pub u8) = 1, pub B }",
      "#[doc = \"x\"] #[a::b(c)] #[::a] #[unsafe(no_mangle)] #[crate::x = 1] #[a[]] #[a{}] struct "
      "S;",
      "#[] #[= 1] #[a b c] #[a::] struct S;",
      "/// doc\n/** block */ pub struct S;",
      "struct r#S { r#type: u8 }",
      "struct S<'a, 'b: 'a + 'c, 'c:, T: 'a + Clone + ?Sized, U = u8, const N: usize = 3,>(T);",
      "struct S<#[a] 'a, #[b] T, #[c] const N: u8>;",
      "struct S<T: for<'x> Fn(&'x u8) -> u8 + (Tr) + ?Sized + 'static + Send +>(T);",
      "struct S<const A: i32 = -1, const B: usize = { N + 1 }, const C: bool = true, const D: u8 = "
      "M>;",
      "struct S<T = Vec<Vec<u8>>, U: Tr<Vec<u8>>= u8>;",
      "struct S<T> where 'a: 'b + 'c, #[a] T: Clone +, for<'x> &'x T: Tr<'x>, T::Item: Copy, "
      "<T as Tr>::X:, Vec<T>: ?Sized + (Tr) + use<'a, T>, { x: T }",
      "struct S<T> where T: ~const Tr + const Tr + async Fn(), ;",
  };
  for (const char* source : items) Parsed(source).ok();
}

TEST(ParseDeriveInput, AcceptsTypes) {
  // Several of these have commas of their own. Those in parentheses or brackets sit inside a group
  // token, but angle brackets are plain punctuation, so the commas in `Vec<'a, T, 3>` lie at the
  // same level as the one after the field.
  const char* const types[] = {
      "u8",
      "::a::b",
      "crate::A",
      "self::A",
      "super::A",
      "Self",
      "Vec<'a, T, 3, { N }, -1, \"s\">",
      "dyn Iterator<Item = u8, Other: Clone + 'a, Gat<'a> = T>",
      "Box<dyn Fn(A, B,) -> C>",
      "Box<dyn Fn() -> Box<dyn Fn() -> u8>>",
      "a::<u8>::B",
      "<T as Trait>::X",
      "<T>::X",
      "<Vec<T> as ::a::Tr<U>>::X::Y",
      "&'a mut T",
      "&&T",
      "*const T",
      "*mut *const T",
      "[T]",
      "[T; 4]",
      "[T; N * 2 + f::<u8, u16>(1, 2)]",
      "[[u8; 1 << 2]; { 3 }]",
      "()",
      "(u8,)",
      "(u8, (u16, u32))",
      "(dyn A + 'static)",
      "for<'a> unsafe extern \"C\" fn(x: u8, _: &'a u8, ...) -> R",
      "fn()",
      "extern fn(u8)",
      "unsafe fn(#[a] u8, r: u16,) -> (u8, u8)",
      "impl Tr + 'a",
      "impl for<'a> Tr<'a>",
      "dyn A + B + ?Sized",
      "Box<dyn A + Send + 'static>",
      "A + B",
      "for<'a> Tr<'a>",
      "!",
      "_",
      "m!(x, y)",
      "a::m![x]",
      "m! {x}",
      "&dyn Tr",
      "fn() -> &'static dyn Tr",
      "[u8; #[attr] 5]",
      "[u8; #[allow(unused_parens)] (1)]",
  };
  for (const char* ty : types) {
    // The second field shows where the type ended. Had the parser stopped at an inner comma or run
    // past the outer one, the count of two or the text of the first type would be wrong.
    Parsed parsed(std::string("struct S { a: ") + ty + ", b: u8 }");
    const DeriveInput& d = parsed.ok();
    ASSERT_EQ(d.fields.fields.size(), 2u) << ty;
    EXPECT_EQ(parsed.range(d.fields.fields[0].ty), ty);
  }
}

TEST(ParseDeriveInput, DiscriminantEndsAtTheVariantComma) {
  // As with types, the risk is a comma outside a group: the ones in `f::<u8, u16>(1, 2)` and
  // between the bars of `|a, b| a + b` belong to the expression. `1 < 2` must be read as a
  // comparison, not as the start of an argument list that would search for a `>`.
  const char* const exprs[] = {
      "1",
      "1 as u8",
      "1 as u8 as u16",
      "-1",
      "!0",
      "- - 1",
      "{ 1 + 2 }",
      "f::<u8, u16>(1, 2)",
      "a::B",
      "<T as Tr>::C",
      "1 << 2 >> 1",
      "1 < 2",
      "(1 > 2) as u8",
      "1 == 2 && 3 != 4 || 5 >= 6 && 7 <= 8",
      "a.b.c()",
      "x.m::<T, U>(1, 2).0",
      "x.0.1",
      "a?.b",
      "[1, 2][0]",
      "(|a, b| a)(1, 2)",
      "|a, b| a + b",
      "|a: u8, (b, c): (u8, u8)| -> u8 { a }",
      "move || 1",
      "if a { 1 } else if b { 2 } else { 3 }",
      "if let Some(x) = y { x } else { 0 }",
      "if let 1..=5 = x { 1 } else { 2 }",
      "match x { _ => 1 }",
      "match (S { a: 1 }).a { _ => 1 }",
      "loop { break 1 }",
      "'a: loop { break 'a 1 }",
      "while x {}",
      "for i in 0.. {}",
      "unsafe { f() }",
      "const { 1 }",
      "async move {}",
      "S { a: 1 }.a",
      "&mut x",
      "&&x",
      "*p",
      "m!(1, 2)",
      "x += 1",
      "1..2",
      "1..",
      "..",
      "..=5",
      "return 1",
      "#[cfg(x)] 0",
      "#[allow(unused_parens)] (0)",
      "#[a] #[b::c = 1] - #[d] 1 + #[e] x.f() as u8",
      "#[a] |x| #[b] x",
      "0..#[a] 2",
  };
  for (const char* expr : exprs) {
    // The same trick as for types, with `B` after the comma. `A` alone would not show whether a
    // discriminant had swallowed its neighbour.
    Parsed parsed(std::string("enum E { A = ") + expr + ", B }");
    const DeriveInput& d = parsed.ok();
    ASSERT_EQ(d.variants.size(), 2u) << expr;
    // The range must cover the expression exactly, with its attributes and without the comma.
    EXPECT_EQ(parsed.range(d.variants[0].discriminant), expr);
    EXPECT_EQ(parsed.text(d.variants[1].ident), "B") << expr;
  }
}

// A source that must fail, with the full message and the one token it is reported at. `<call>`
// stands for the call site, which is used when there is no token to point to.
struct Rejected {
  const char* source;
  const char* message;
  const char* start;  // source text of the error's start span
};

TEST(ParseDeriveInput, RejectsMalformedItems) {
  // When a group or the input runs out, the message says so and points at the last token before
  // the end: for `struct S { x }` that is `x`, and for `struct S(u8)` the whole `(u8)`. Otherwise
  // it points at the token that did not fit. In the `one of` lists the quoted tokens come in byte
  // order, followed by kinds such as `bound` or `lifetime`, so adding an alternative to the
  // grammar changes the text expected here.
  const Rejected cases[] = {
      {"", "unexpected end of input, expected `struct`, `enum` or `union`", "<call>"},
      {"fn f() {}", "expected `struct`, `enum` or `union`", "fn"},
      {"#[a]", "unexpected end of input, expected `struct`, `enum` or `union`", "[a]"},
      {"#x struct S;", "expected `[`", "x"},
      {"struct {}", "expected identifier", "{}"},
      {"struct S", "unexpected end of input, expected one of `(`, `;`, `<`, `where`, `{`", "S"},
      {"struct S<T> x", "expected one of `(`, `;`, `where`, `{`", "x"},
      {"struct S {} x", "unexpected token", "x"},
      {"struct S; struct T;", "unexpected token", "struct"},
      {"struct S { x }", "unexpected end of input, expected `:`", "x"},
      {"struct S { x: }", "unexpected end of input, expected type", ":"},
      {"struct S { x: u8 y: u8 }", "expected `,`", "y"},
      {"struct S { 1: u8 }", "expected identifier", "1"},
      {"struct S { x: Vec<u8 }", "unexpected end of input, expected one of `,`, `>`", "u8"},
      {"struct S(u8 u16);", "expected `,`", "u16"},
      {"struct S(u8) x;", "expected one of `;`, `where`", "x"},
      {"struct S(u8)", "unexpected end of input, expected one of `;`, `where`", "(u8)"},
      {"struct S<T>(T) where T: A {}", "expected one of `+`, `,`, `;`", "{}"},
      {"struct S<T U> {}", "expected one of `,`, `:`, `=`, `>`", "U"},
      {"struct S<T: Clone U> {}", "expected one of `+`, `,`, `=`, `>`", "U"},
      {"struct S<1>;", "expected one of `>`, `const`, identifier, lifetime", "1"},
      {"struct S<const N> {}", "expected `:`", ">"},
      {"struct S<const N: u8 M>;", "expected one of `,`, `=`, `>`", "M"},
      {"struct S<'a: 'b 'c>;", "expected one of `+`, `,`, `>`", "'c"},
      {"struct S<'a 'b>;", "expected one of `,`, `:`, `>`", "'b"},
      {"struct S<T: 1>;", "expected one of `,`, `=`, `>`, bound", "1"},
      {"struct S(Box<dyn A u8>);", "expected one of `+`, `,`, `>`", "u8"},
      {"struct S(<T u8>::X);", "expected one of `>`, `as`", "u8"},
      {"struct S(<T as Tr u8>::X);", "expected `>`", "u8"},
      {"struct S(for<'a T>);", "expected one of `,`, `>`", "T"},
      {"struct S<T> where T Clone {}", "expected `:`", "Clone"},
      {"struct S<T> where T: Clone U {}", "expected one of `+`, `,`, `;`, `{`", "U"},
      {"struct S<T> where T: 1 {}", "expected one of `,`, `;`, `{`, bound", "1"},
      {"struct S([u8; ]);", "unexpected end of input, expected expression", ";"},
      {"struct S([u8 4]);", "expected `;`", "4"},
      {"struct S(*u8);", "expected one of `const`, `mut`", "u8"},
      {"struct S(Vec<u8;>);", "expected one of `,`, `>`", ";"},
      {"struct S(dyn);", "unexpected end of input, expected bound", "dyn"},
      {"struct S(<T as Tr>);", "unexpected end of input, expected `::`", ">"},
      {"struct S(pub(in) u8);", "unexpected end of input, expected identifier", "in"},
      {"struct S(fn(u8 u8));", "expected `,`", "u8"},
      {"struct S(1);", "expected type", "1"},
      {"union U;", "expected one of `<`, `where`, `{`", ";"},
      {"enum E;", "expected one of `<`, `where`, `{`", ";"},
      {"enum E { A B }", "expected one of `(`, `,`, `=`, `{`", "B"},
      {"enum E { A(u8) B }", "expected one of `,`, `=`", "B"},
      {"enum E { A = }", "unexpected end of input, expected expression", "="},
      {"enum E { A = 1 2 }", "expected `,`", "2"},
      {"enum E { A = |a, b }", "unexpected end of input, expected `|`", "b"},
      {"enum E { A = if x 1 }", "expected `{`", "1"},
      {"enum E { A = x. }", "unexpected end of input, expected identifier", "."},
      {"enum E { A = 'a: x }", "expected one of `for`, `loop`, `while`, `{`", "x"},
      {"enum E { = 1 }", "expected identifier", "="},
      {"enum E { A = #[a] }", "unexpected end of input, expected expression", "[a]"},
      {"enum E { A = #a 1 }", "expected `[`", "a"},
  };
  for (const Rejected& c : cases) {
    Parsed parsed(c.source);
    // Stops here if the source was accepted, as there is no error to read in that case.
    ASSERT_FALSE(parsed.item.ok()) << c.source;
    const Error& e = parsed.item.error();
    EXPECT_EQ(e.message, c.message) << c.source;
    // These errors cover a single token, so both ends of the error are the same span.
    EXPECT_EQ(e.start, e.end) << c.source;
    EXPECT_EQ(parsed.span(e.start), c.start) << c.source;
  }
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Every level of nesting counts once: the type, the bound or the expression.
// The deepest accepted input of each shape and its stack are measured by
// tests/stack, at the proc-macro's flags.
TEST(ParseDeriveInput, NestingLimitCountsSyntacticLevels) {
  constexpr int kLimit = 2048;
  // A source is `head`, n times `open`, `core`, n times `close`, then `tail`. The closure row has
  // an empty `close`, as its nesting ends with the body.
  struct Shape {
    const char* head;
    const char* open;
    const char* core;
    const char* close;
    const char* tail;
  } const shapes[] = {
      {"struct S { x: ", "Option<", "u8", ">", " }"},
      {"struct S(", "(", "u8", ")", ");"},
      {"struct S<T: ", "(", "Tr", ")", ">(T);"},
      {"enum E { A = ", "|a| ", "1", "", " }"},
  };
  for (const Shape& s : shapes) {
    // The field's type or the discriminant is the first level itself.
    const int deepest = kLimit - 1;
    const auto source = [&](int n) {
      return std::string(s.head) + repeat(s.open, n) + s.core + repeat(s.close, n) + s.tail;
    };
    // 2047 wrappers and the innermost piece make 2048 levels, which is still accepted. One wrapper
    // more makes 2049 and has to fail, so the pair fixes the limit from both sides. Changing the
    // parser's limit means changing kLimit too.
    Parsed(source(deepest)).ok();
    Parsed past(source(deepest + 1));
    ASSERT_FALSE(past.item.ok()) << s.open;
    EXPECT_EQ(past.item.error().message, "nesting too deep") << s.open;
  }
}

TEST(ParseDeriveInput, DeepNestingIsAnErrorNotAStackOverflow) {
  constexpr int kDeep = 100000;
  // One source for each way to nest: generic arguments, tuples, arrays, parenthesized bounds and
  // closures. At 100000 levels, far beyond the limit, the parser has to give up early instead of
  // descending to the end.
  const std::string sources[] = {
      "struct S { x: " + repeat("Box<", kDeep) + "u8" + repeat(">", kDeep) + " }",
      "struct S(" + repeat("(", kDeep) + "u8" + repeat(")", kDeep) + ");",
      "struct S(" + repeat("[", kDeep) + "u8" + repeat("; 1]", kDeep) + ");",
      "struct S<T: " + repeat("(", kDeep) + "Tr" + repeat(")", kDeep) + ">(T);",
      "enum E { A = " + repeat("|a| ", kDeep) + "1 }",
  };
  for (const std::string& source : sources) {
    Parsed parsed(source);
    // The sources run to hundreds of thousands of characters, so a failure prints just the first
    // 40, enough to tell which shape it was.
    ASSERT_FALSE(parsed.item.ok()) << source.substr(0, 40);
    EXPECT_EQ(parsed.item.error().message, "nesting too deep") << source.substr(0, 40);
  }
  // Deep but reasonable nesting, and long flat chains, are fine.
  Parsed(repeat("/// line\n", kDeep) + "struct S;").ok();
  // 2000 levels stay just under the limit of 2048, so this fails if a generic argument starts to
  // count as more than one level.
  Parsed("struct S { x: " + repeat("Option<", 2000) + "u8" + repeat(">", 2000) + " }").ok();
  Parsed("struct S { x: " + repeat("Box<dyn AsRef<", 500) + "u8" + repeat(">>", 500) + " }").ok();
  // From here on the repetition is flat. There are far more repetitions than the limit allows
  // levels, so operators, `else if` branches, bounds and pointer prefixes must be handled in a
  // loop, without adding a level for each.
  Parsed("enum E { A = " + repeat("- 1 + ", kDeep) + "1 }").ok();
  Parsed("enum E { A = " + repeat("if a { 1 } else ", kDeep) + "{ 2 } }").ok();
  Parsed("struct S<T: " + repeat("Tr + ", kDeep) + ">(T);").ok();
  Parsed("struct S(" + repeat("&'a mut *const ", kDeep) + "u8);").ok();
}

TEST(ParseDeriveInput, ReadsAttributeStyles) {
  // `unsafe(no_mangle)` is read as a list whose path is `unsafe`; the parser does not look inside
  // it.
  Parsed parsed(
      "#[doc = \"x\"] #[a] #[a::b] #[::a] #[a(b, c)] #[a = 1 + 2] #[unsafe(no_mangle)] "
      "#[r#a] #[a::<b>] struct S;");
  const DeriveInput& d = parsed.ok();
  ASSERT_EQ(d.attrs.size(), 9u);
  using Style = Attribute::Style;
  // The path_ident is set when the path is one plain identifier. `a::b` and `::a` have none, so
  // comparing it with a name cannot mistake a longer path for that name. In `a::<b>` the path ends
  // after the `::` and the rest is left out of it.
  struct Expect {
    Style style;
    const char* path_ident;
    const char* path;
    const char* rest;  // the list group or the value
  } const expect[] = {
      {Style::NameValue, "doc", "doc", "\"x\""},
      {Style::Path, "a", "a", ""},
      {Style::Path, "<none>", "a::b", ""},
      {Style::Path, "<none>", "::a", ""},
      {Style::List, "a", "a", "(b, c)"},
      {Style::NameValue, "a", "a", "1 + 2"},
      {Style::List, "unsafe", "unsafe", "(no_mangle)"},
      {Style::Path, "r#a", "r#a", ""},
      {Style::Path, "<none>", "a::", ""},
  };
  // The expected rows are matched by position, which the check for nine attributes above makes
  // valid.
  for (std::size_t i = 0; i < d.attrs.size(); ++i) {
    const Attribute& a = d.attrs[i];
    EXPECT_EQ(a.style, expect[i].style) << i;
    EXPECT_EQ(parsed.text(a.path_ident), expect[i].path_ident) << i;
    EXPECT_EQ(parsed.range(a.path), expect[i].path) << i;
    const std::string rest =
        a.style == Style::List ? parsed.span(a.list_group) : parsed.range(a.value);
    EXPECT_EQ(rest, expect[i].rest) << i;
    // An attribute's range starts at the `#`, which the bracket group does not include.
    EXPECT_EQ(parsed.range(a.range), "#" + parsed.span(a.bracket)) << i;
  }
  EXPECT_EQ(parsed.range(d.range), parsed.source);
}

TEST(ParseDeriveInput, ReadsGenericParams) {
  Parsed parsed(
      "struct S<'a: 'b + 'c, #[x] T: Clone + ?Sized + 'a +, U = Vec<u8>, const N: usize = { 3 }, "
      "V>(T);");
  // A reference into the tree that `parsed` owns, so `parsed` has to live as long as it is used.
  const Generics& g = parsed.ok().generics;
  ASSERT_EQ(g.params.size(), 5u);
  EXPECT_EQ(parsed.text(g.lt), "<");
  EXPECT_EQ(parsed.text(g.gt), ">");
  using Kind = GenericParam::Kind;
  using B = Bound::Kind;

  const GenericParam& a = g.params[0];
  EXPECT_EQ(a.kind, Kind::Lifetime);
  // A lifetime is two tokens, the quote and the name, and the index points at the quote. Reading
  // its text therefore gives `'` alone; the full lifetime is found through a range.
  EXPECT_EQ(parsed.text(a.name), "'");
  EXPECT_EQ(parsed.range(a.range), "'a: 'b + 'c");
  ASSERT_EQ(a.bounds.bounds.size(), 2u);
  EXPECT_EQ(a.bounds.bounds[1].kind, B::Lifetime);
  EXPECT_EQ(parsed.text(a.comma), ",");

  const GenericParam& t = g.params[1];
  EXPECT_EQ(t.kind, Kind::Type);
  EXPECT_EQ(parsed.text(t.name), "T");
  EXPECT_EQ(parsed.range(t.attrs), "#[x]");
  // The parameter's range takes in its attributes and a trailing `+`, but not the comma, which has
  // an index of its own.
  EXPECT_EQ(parsed.range(t.range), "#[x] T: Clone + ?Sized + 'a +");
  EXPECT_EQ(parsed.range(t.bounds.range), "Clone + ?Sized + 'a +");
  EXPECT_TRUE(t.bounds.trailing_plus);
  ASSERT_EQ(t.bounds.bounds.size(), 3u);
  EXPECT_EQ(t.bounds.bounds[0].kind, B::Trait);
  EXPECT_EQ(parsed.range(t.bounds.bounds[1].range), "?Sized");
  // A `?` does not make a separate kind of bound. Code that treats `?Sized` differently from
  // `Clone` has to look at the tokens in its range.
  EXPECT_EQ(t.bounds.bounds[1].kind, B::Trait);
  EXPECT_EQ(t.bounds.bounds[2].kind, B::Lifetime);

  const GenericParam& u = g.params[2];
  // Without a colon there are no bounds, and the index says so. `V:` in a where clause also has no
  // bounds but does have a colon, so the two can be told apart.
  EXPECT_EQ(u.colon, kNoIndex);
  EXPECT_TRUE(u.bounds.bounds.empty());
  EXPECT_EQ(parsed.text(u.eq), "=");
  EXPECT_EQ(parsed.range(u.default_value), "Vec<u8>");

  const GenericParam& n = g.params[3];
  EXPECT_EQ(n.kind, Kind::Const);
  EXPECT_EQ(parsed.text(n.const_token), "const");
  EXPECT_EQ(parsed.text(n.name), "N");
  EXPECT_EQ(parsed.range(n.const_type), "usize");
  EXPECT_EQ(parsed.range(n.default_value), "{ 3 }");

  // The last parameter has no comma after it here, so code that appends another one has to supply
  // it.
  EXPECT_EQ(g.params[4].comma, kNoIndex);
  EXPECT_FALSE(g.has_where);
}

TEST(ParseDeriveInput, ReadsWherePredicates) {
  Parsed parsed(
      "struct S<T> where 'a: 'b, T: Clone +, ::T: A, T::X: B, Vec<T>: C, #[a] for<'x> U: Fn(&'x "
      "u8), V:, W: (Tr) + 'a + use<'a>, r#X: ?Sized, { x: T }");
  const DeriveInput& d = parsed.ok();
  const WhereClause& w = d.generics.where_clause;
  ASSERT_TRUE(d.generics.has_where);
  EXPECT_EQ(parsed.text(w.where_token), "where");
  ASSERT_EQ(w.predicates.size(), 9u);
  // A trailing comma belongs to the clause's range. Text added after the clause must not bring a
  // second comma.
  EXPECT_EQ(parsed.range(w.range).back(), ',');
  struct Expect {
    // Set when the bounded type is one plain identifier. `::T`, `T::X` and `Vec<T>` have none
    // although they mention a parameter, and neither has the lifetime. Attributes and `for<'x>` in
    // front do not matter, as the row for `U` shows.
    const char* plain;
    const char* bounds;
    bool trailing_plus;
  } const expect[] = {
      {"<none>", "'b", false},  {"T", "Clone +", true},
      {"<none>", "A", false},   {"<none>", "B", false},
      {"<none>", "C", false},   {"U", "Fn(&'x u8)", false},
      {"V", "", false},         {"W", "(Tr) + 'a + use<'a>", false},
      {"r#X", "?Sized", false},
  };
  for (std::size_t i = 0; i < 9; ++i) {
    const WherePredicate& p = w.predicates[i];
    EXPECT_EQ(parsed.text(p.plain_ident), expect[i].plain) << i;
    EXPECT_EQ(parsed.range(p.bounds.range), expect[i].bounds) << i;
    EXPECT_EQ(p.bounds.trailing_plus, expect[i].trailing_plus) << i;
    // Even the last predicate has a comma in this source, because the clause ends with one before
    // the brace.
    EXPECT_EQ(parsed.text(p.comma), ",") << i;
  }
  EXPECT_EQ(w.predicates[0].kind, WherePredicate::Kind::Lifetime);
  EXPECT_EQ(parsed.range(w.predicates[0].bounded), "'a");
  const WherePredicate& u = w.predicates[5];
  EXPECT_EQ(parsed.range(u.attrs), "#[a]");
  EXPECT_EQ(parsed.range(u.for_lifetimes), "for<'x>");
  // The bounded type stands without its attributes and its `for<'x>`, which have ranges of their
  // own; the predicate's range covers all of it.
  EXPECT_EQ(parsed.range(u.bounded), "U");
  EXPECT_EQ(parsed.range(u.range), "#[a] for<'x> U: Fn(&'x u8)");
  const Vec<Bound>& kinds = w.predicates[7].bounds.bounds;
  ASSERT_EQ(kinds.size(), 3u);
  // Parentheses around a trait do not change its kind. `use<'a>` is neither a trait nor a lifetime
  // and falls under Other.
  EXPECT_EQ(kinds[0].kind, Bound::Kind::Trait);
  EXPECT_EQ(kinds[1].kind, Bound::Kind::Lifetime);
  EXPECT_EQ(kinds[2].kind, Bound::Kind::Other);

  // In a tuple struct the clause follows the fields and ends at the `;`, which is not part of its
  // range. With no trailing comma, the last predicate has no comma index.
  Parsed unit("struct S<T>(T) where T: Clone;");
  const WhereClause& uw = unit.ok().generics.where_clause;
  ASSERT_EQ(uw.predicates.size(), 1u);
  EXPECT_EQ(uw.predicates[0].comma, kNoIndex);
  EXPECT_EQ(unit.range(uw.range), "where T: Clone");
  EXPECT_EQ(unit.text(unit.ok().semicolon), ";");
}

TEST(ParseDeriveInput, ReadsFieldsAndVariants) {
  Parsed named("/// d\npub struct S { #[a] pub(crate) x: Vec<u8>, y: (u8, u8) }");
  const DeriveInput& s = named.ok();
  EXPECT_EQ(s.kind, DeriveInput::Kind::Struct);
  EXPECT_EQ(named.range(s.vis), "pub");
  EXPECT_EQ(named.text(s.keyword), "struct");
  EXPECT_EQ(named.text(s.ident), "S");
  EXPECT_EQ(named.range(s.range), named.source);
  EXPECT_EQ(s.fields.kind, Fields::Kind::Named);
  ASSERT_EQ(s.fields.fields.size(), 2u);
  const Field& x = s.fields.fields[0];
  EXPECT_EQ(x.attrs.size(), 1u);
  EXPECT_EQ(named.range(x.vis), "pub(crate)");
  EXPECT_EQ(named.text(x.ident), "x");
  EXPECT_EQ(named.range(x.range), "#[a] pub(crate) x: Vec<u8>");
  EXPECT_TRUE(s.fields.fields[1].vis.empty());

  // Parentheses after `pub` may restrict it or start the field's type, and what they hold decides.
  // `pub (u8, u8)` is a public tuple, while `pub(crate) u8` has a restricted visibility.
  Parsed tuple("struct S(pub (u8, u8), pub(crate) u8);");
  const Fields& tf = tuple.ok().fields;
  EXPECT_EQ(tf.kind, Fields::Kind::Unnamed);
  ASSERT_EQ(tf.fields.size(), 2u);
  EXPECT_EQ(tuple.range(tf.fields[0].vis), "pub");
  EXPECT_EQ(tuple.range(tf.fields[0].ty), "(u8, u8)");
  EXPECT_EQ(tf.fields[0].ident, kNoIndex);
  EXPECT_EQ(tuple.range(tf.fields[1].ty), "u8");
  EXPECT_EQ(tuple.text(tuple.ok().semicolon), ";");

  Parsed unit("struct S;");
  EXPECT_EQ(unit.ok().fields.kind, Fields::Kind::Unit);
  // A unit struct has no field group, which tells it from `S {}` and `S()`, where there is one
  // with nothing in it.
  EXPECT_EQ(unit.ok().fields.group, kNoIndex);

  Parsed e("#[x] enum E<T> { #[a] A, B(T) = 1 << 2, C { x: u8 }, }");
  const DeriveInput& d = e.ok();
  EXPECT_EQ(d.kind, DeriveInput::Kind::Enum);
  EXPECT_EQ(e.range(d.range), e.source);
  EXPECT_EQ(e.span(d.variants_group).front(), '{');
  ASSERT_EQ(d.variants.size(), 3u);
  EXPECT_EQ(e.range(d.variants[0].range), "#[a] A");
  EXPECT_EQ(d.variants[0].fields.kind, Fields::Kind::Unit);
  EXPECT_TRUE(d.variants[0].discriminant.empty());
  EXPECT_EQ(d.variants[0].eq, kNoIndex);
  // A variant's range includes its attributes, fields and discriminant, up to but not including
  // the comma.
  EXPECT_EQ(e.range(d.variants[1].range), "B(T) = 1 << 2");
  EXPECT_EQ(e.range(d.variants[1].discriminant), "1 << 2");
  EXPECT_EQ(d.variants[1].fields.kind, Fields::Kind::Unnamed);
  EXPECT_EQ(d.variants[2].fields.kind, Fields::Kind::Named);

  // A union has its own kind but keeps its fields in the same place as a struct with named fields.
  Parsed u("union U { a: u8 }");
  EXPECT_EQ(u.ok().kind, DeriveInput::Kind::Union);
  EXPECT_EQ(u.ok().fields.kind, Fields::Kind::Named);
  EXPECT_EQ(u.range(u.ok().range), u.source);
}

// Turns every `__none[...]` of a lexed source into an invisible group, as a
// macro fragment arrives; the lexer has no syntax for one.
TokenBuffer with_invisible_groups(std::string_view source) {
  const LexedSource lexed = test::lex_source(source);
  const Vec<Token>& in = lexed.buffer.tokens;
  // Entry k counts the markers among the first k tokens, so subtracting it turns an old index into
  // a new one. There is one entry more than there are tokens because an `end` may equal the token
  // count.
  std::vector<std::uint32_t> removed_before(in.size() + 1, 0);
  std::vector<bool> marker(in.size(), false);
  for (std::uint32_t i = 0; i < in.size(); ++i) {
    marker[i] = in[i].kind == TokenKind::Ident && lexed.buffer.text_of(i) == "__none";
    removed_before[i + 1] = removed_before[i] + (marker[i] ? 1 : 0);
  }
  TokenBuffer out;
  // The text is kept whole, markers included. Tokens refer to it by position, so cutting it would
  // shift those that come later.
  out.text = lexed.buffer.text;
  for (std::uint32_t i = 0; i < in.size(); ++i) {
    if (marker[i]) continue;
    Token t = in[i];
    t.span = i - removed_before[i];
    // The count is looked up at the old end, since markers inside the group shorten it as well. In
    // `a __none[b] c` the group is token 2 and ends at 4. One marker precedes both, so it becomes
    // token 1 with end 3, and `c` moves from 4 to 3.
    t.end = t.end - removed_before[t.end];
    // For a group the flag holds its delimiter. A marker must be directly followed by its
    // brackets, as in the sources below, or the flag of some other token would be overwritten.
    if (i > 0 && marker[i - 1]) t.flag = static_cast<std::uint8_t>(Delimiter::None);
    out.tokens.push_back(t);
  }
  return out;
}

TEST(ParseDeriveInput, SeesThroughInvisibleGroups) {
  // The groups stand around pieces a macro may pass on: a visibility, a type, a bound, a literal,
  // an attribute's contents or the whole item. An empty one, from a fragment that matched nothing,
  // has to be skipped, and groups may lie inside one another.
  const char* const items[] = {
      "__none[pub(crate)] struct S { __none[pub] a: __none[Vec<u8>], __none[] b: u8 }",
      "struct S(__none[] u8, __none[u8], __none[pub] __none[(u8, u8)]);",
      "struct S<T: __none[Clone], const N: usize = __none[3]>([u8; __none[N]], Vec<__none[T]>);",
      "enum E { A = __none[1 + 2] * 3, B = __none[\"x\"], C }",
      "#[__none[doc = \"x\"]] #[doc = __none[\"y\"]] struct S;",
      "__none[struct S { a: u8 }]",
      "__none[__none[enum E { A }]]",
      "struct S<T> where __none[T]: Clone, T: __none[a::Tr<u8>] + 'a { x: T }",
  };
  for (const char* source : items) {
    const TokenBuffer buffer = with_invisible_groups(source);
    const Result<DeriveInput> item = parse_derive_input(buffer);
    EXPECT_TRUE(item.ok()) << source << "\n  -> " << item.error().message;
  }

  // The buffer gets a name because the tree holds indices into it, and the checks below read their
  // text from it.
  const TokenBuffer doc = with_invisible_groups("#[__none[doc = \"x\"]] struct S;");
  const Result<DeriveInput> d = parse_derive_input(doc);
  ASSERT_TRUE(d.ok());
  const Attribute& a = d.value().attrs[0];
  EXPECT_EQ(a.style, Attribute::Style::NameValue);
  // The index reaches into the invisible group to the identifier itself, so callers can compare
  // the name as usual.
  EXPECT_EQ(doc.text_of(a.path_ident), "doc");

  const TokenBuffer where =
      with_invisible_groups("struct S<T> where __none[T]: Clone, T: __none[Tr] { x: T }");
  const Result<DeriveInput> w = parse_derive_input(where);
  ASSERT_TRUE(w.ok());
  const Vec<WherePredicate>& preds = w.value().generics.where_clause.predicates;
  ASSERT_EQ(preds.size(), 2u);
  // A type wrapped in an invisible group is not taken as a plain identifier, although it prints
  // the same. In the second predicate the bound is wrapped instead, so `T` stays plain and the
  // bound is still a trait.
  EXPECT_EQ(preds[0].plain_ident, kNoIndex);
  EXPECT_EQ(where.text_of(preds[1].plain_ident), "T");
  EXPECT_EQ(preds[1].bounds.bounds[0].kind, Bound::Kind::Trait);

  // The group's contents must be used up by what was parsed from them. The second `u8` is left
  // over inside, and that is an error even though the first one is a complete type.
  const TokenBuffer bad = with_invisible_groups("struct S { a: __none[u8 u8] }");
  const Result<DeriveInput> b = parse_derive_input(bad);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().message, "unexpected token");
}

}  // namespace
}  // namespace qm
