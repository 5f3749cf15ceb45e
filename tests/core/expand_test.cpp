#include "expand.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "run_derive.hpp"
#include "support.hpp"

namespace qm {
namespace {

// The outcome of deriving on `source`: the whole output as text, or an
// error's message with the source text at its two ends, or an abort message.
struct Outcome {
  std::string text;
  // The same tokens, each with its span as `token@source`: `id@id` points at the field itself,
  // `@<call>` at the derive's call site, and `@<mixed>` stands for the mixed site, followed by
  // source text where the span has a place.
  std::string spans;
  // Set for errors found after parsing; a parse error fails the test directly and leaves this
  // false.
  bool failed = false;
  std::string message;
  std::string start;
  std::string end;
  // Empty unless the derive aborted, so comparing it with "" checks that no abort took place.
  std::string aborted;
};

Outcome run_derive(std::string_view source) {
  Outcome outcome;
  const LexedSource lexed = test::lex_source(source);
  // The qualified name selects the core's function and not this wrapper. The error form is left at
  // its default, under which an error comes back as a status with a message and two ends, not as
  // tokens.
  DeriveOutcome derived = qm::run_derive(lexed.buffer);
  switch (derived.status) {
    case DeriveOutcome::Status::Tokens:
      // Rendering needs the lexed buffer as well as the output, because output tokens can refer to
      // tokens and text of the input.
      outcome.text = test::to_source(derived.tokens, lexed.buffer);
      outcome.spans = test::with_spans(derived.tokens, lexed, source);
      break;
    case DeriveOutcome::Status::Error:
      // The sources here are meant to parse, so a parse error is a mistake in the test's own
      // source and is reported with it.
      if (derived.stage == Stage::Parse) {
        ADD_FAILURE() << "parse failed: " << derived.message << "\nsource: " << source;
        break;
      }
      outcome.failed = true;
      outcome.message = std::string(derived.message);
      outcome.start = test::span_text(lexed, source, derived.start);
      outcome.end = test::span_text(lexed, source, derived.end);
      break;
    case DeriveOutcome::Status::Abort:
      outcome.aborted = std::string(derived.message);
      break;
  }
  return outcome;
}

// What lies between `from` and the next `to` in `text`, both included.
std::string excerpt(const std::string& text, const std::string& from, const std::string& to) {
  const auto begin = text.find(from);
  // A missing marker comes back as text such as "<no let>", so the caller's comparison fails and
  // names what was absent, with no exception from substr.
  if (begin == std::string::npos) return "<no " + from + ">";
  // The search starts after `from`, so the end marker cannot match inside the opening one. The
  // first match ends the excerpt, even when it closes something nested.
  const auto end = text.find(to, begin + from.size());
  if (end == std::string::npos) return "<no " + to + ">";
  return text.substr(begin, end + to.size() - begin);
}

// Ends inside the block of the constant, so an expected text built on it has to close that block
// with `} ;`.
constexpr const char* kWrapperOpen =
    "# [ allow ( non_upper_case_globals , unused_attributes , unused_qualifications ) ] const _ : "
    "() = { ";
constexpr const char* kFmtSignature =
    "fn fmt ( & self , formatter : & mut :: core :: fmt :: Formatter ) -> :: core :: fmt :: "
    "Result";
constexpr const char* kParagraphAbort =
    "Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";
constexpr const char* kMissingEnumDocAbort =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute "
    "or add a doc comment to the enum itself.";

TEST(ImplStruct, WholeExpansionOfADocumentedStruct) {
  const Outcome o = run_derive("/// Hello {name}\nstruct Greeting { name: String }");
  // The named placeholder becomes a plain `{}` and its name moves out to an argument. The three
  // closing braces end the function, the impl and the constant's block.
  EXPECT_EQ(o.text, std::string(kWrapperOpen) + "impl :: core :: fmt :: Display for Greeting { " +
                        kFmtSignature +
                        " { # [ allow ( unused_variables , unused_assignments ) ] let "
                        "Self { name } = "
                        "self ; write ! ( formatter , \"Hello {}\" , name ) } } } ;");
}

// A binding that the message reads takes the message's span, so that it
// resolves with the same hygiene as the argument; the others keep theirs.
TEST(ImplStruct, BindingsTheMessageReadsTakeItsSpan) {
  // The message reads `name` but not `id`, so only `name` takes the span of the doc comment.
  const Outcome named = run_derive("/// Hi {name}\nstruct Greeting { name: String, id: u8 }");
  EXPECT_NE(named.spans.find("for@<call> Greeting@Greeting {@<call>"), std::string::npos)
      << named.spans;
  EXPECT_NE(named.spans.find("Self@<call> {@<call> name@/// Hi {name} ,@<call> id@id }"),
            std::string::npos)
      << named.spans;
  // Only `_1` is read here, so `_0` stays at the mixed site without a place.
  const Outcome tuple = run_derive("/// {1}\nstruct T(u8, u8);");
  // Tuple bindings are the derive's own names: the mixed site, at the place
  // of the message that reads them.
  EXPECT_NE(tuple.spans.find("Self@<call> (@<call> _0@<mixed> ,@<call> _1@<mixed>/// {1} )"),
            std::string::npos)
      << tuple.spans;
}

TEST(ImplStruct, BindsEveryFieldInDeclarationOrder) {
  struct Case {
    const char* source;
    const char* binding;
  };
  // None of these messages reads a field, yet each field is bound. Twelve fields carry the
  // numbering into two digits, a raw identifier keeps its `r#`, and a unit struct binds nothing
  // with `_`, while empty braces and parentheses are kept as written.
  const Case cases[] = {
      {"/// x\nstruct S { a: u8, b: u8 }", "let Self { a , b } = self ;"},
      {"/// x\nstruct S(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8);",
       "let Self ( _0 , _1 , _2 , _3 , _4 , _5 , _6 , _7 , _8 , _9 , _10 , _11 ) = self ;"},
      {"/// x\nstruct S;", "let _ = self ;"},
      {"/// x\nstruct S {}", "let Self {} = self ;"},
      {"/// x\nstruct S();", "let Self () = self ;"},
      {"/// x\nstruct S { r#type: u8 }", "let Self { r#type } = self ;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excerpt(run_derive(c.source).text, "let", ";"), c.binding) << c.source;
  }
}

TEST(ImplStruct, HeaderCarriesTheGenericsSplitAndTheWhereClause) {
  struct Case {
    const char* source;
    const char* header;
  };
  // The impl list drops defaults, and the type's arguments drop bounds and the `const` as well:
  // `T: Clone = u8, const N: usize = 3` gives `T : Clone , const N : usize` and then `T , N`. A
  // Display bound is added for a bare `T`, but not for one bounded in the list or in the item's
  // own where clause.
  const Case cases[] = {
      {"/// x\nstruct E<T>(T);",
       "impl < T > :: core :: fmt :: Display for E < T > where T : :: core :: fmt :: Display {"},
      {"/// x\nstruct Wrap<'a, T: Clone = u8, const N: usize = 3>(&'a T);",
       "impl < 'a , T : Clone , const N : usize > :: core :: fmt :: Display for Wrap < 'a , T , "
       "N > {"},
      // Lifetimes move to the front; the moved-over parameter gets a comma.
      {"/// x\nstruct R<T, 'a>(&'a T);",
       "impl < 'a , T , > :: core :: fmt :: Display for R < 'a , T , > where T : :: core :: fmt "
       ":: Display {"},
      {"/// x\nstruct R<T: Clone, U: Clone, 'a: 'static>(&'a T, U);",
       "impl < 'a : 'static , T : Clone , U : Clone , > :: core :: fmt :: Display for R < 'a , "
       "T , U , > {"},
      {"/// x\nstruct L<'a: 'b + 'c, 'b, 'c,>(&'a u8, &'b u8, &'c u8);",
       "impl < 'a : 'b + 'c , 'b , 'c ,> :: core :: fmt :: Display for L < 'a , 'b , 'c ,> {"},
      // Neither an empty list nor a colon without bounds is printed.
      {"/// x\nstruct P<>;", "impl :: core :: fmt :: Display for P {"},
      {"/// x\nstruct B<T:>(T);",
       "impl < T > :: core :: fmt :: Display for B < T > where T : :: core :: fmt :: Display {"},
      {"/// x\nstruct A<#[my_attr] T: Copy>(T);",
       "impl <# [ my_attr ] T : Copy > :: core :: fmt :: Display for A <T > {"},
      // The item's own clause is printed even when nothing is added.
      {"/// x\nstruct C<T>(T) where T: Clone;",
       "impl < T > :: core :: fmt :: Display for C < T > where T : Clone {"},
  };
  for (const Case& c : cases) {
    // Cuts at the first opening brace, which is the impl's own, so the header is compared without
    // its body.
    EXPECT_EQ(excerpt(run_derive(c.source).text, "impl", "{"), c.header) << c.source;
  }
}

TEST(ImplStruct, HelperAttributesOnAStruct) {
  // With the attribute the message stops at the paragraph break: "a" is written and "b" is
  // dropped.
  EXPECT_EQ(excerpt(run_derive("/// a\n///\n/// b\n#[ignore_extra_doc_attributes]\nstruct S;").text,
                    "write", ")"),
            "write ! ( formatter , \"a\" )");
  // The prefix attribute has no effect on a struct: the message is written once, with no
  // separator.
  EXPECT_EQ(
      excerpt(run_derive("/// a\n#[prefix_enum_doc_attributes]\nstruct S;").text, "write", ")"),
      "write ! ( formatter , \"a\" )");
  // The same doc comment without the attribute aborts, which shows that the attribute alone makes
  // the difference above.
  EXPECT_EQ(run_derive("/// a\n///\n/// b\nstruct S;").aborted, kParagraphAbort);
}

TEST(ImplEnum, WholeExpansionOfAnEmptyEnum) {
  const std::string expected = std::string(kWrapperOpen) +
                               "impl :: core :: fmt :: Display for Never { " + kFmtSignature +
                               " { unreachable ! ( \"empty enums cannot be instantiated and thus "
                               "cannot be printed\" ) } } } ;";
  // No variant means no attribute is read, whatever the enum carries.
  for (const char* source : {"enum Never {}", "#[prefix_enum_doc_attributes]\nenum Never {}",
                             "#[doc(hidden)]\n#[prefix_enum_doc_attributes]\nenum Never {}"}) {
    // The output is the same for all three sources. Elsewhere the prefix attribute without an enum
    // message aborts, so this also pins that the check is skipped for an empty enum.
    EXPECT_EQ(run_derive(source).text, expected) << source;
  }
}

TEST(ImplEnum, OneArmPerVariantBindingEveryField) {
  // One variant of each shape. The discriminant of `Code` must not reach its pattern, and `{2}`
  // has to pick the third binding.
  const Outcome o = run_derive(
      "enum E<T> {\n"
      "  /// unit\n  Unit,\n"
      "  /// code\n  Code = 5,\n"
      "  /// {2}\n  Triple(u8, u8, T),\n"
      "  /// {expected}\n  Header { expected: String, found: String },\n"
      "  /// e\n  Empty(),\n"
      "  /// b\n  Blank {},\n"
      "}");
  EXPECT_EQ(excerpt(o.text, "impl", "{"),
            "impl < T > :: core :: fmt :: Display for E < T > where T : :: core :: fmt :: Display "
            "{");
  // Looks for an attribute that starts with `unused`, which passes over the wrapper's own since
  // that starts with another lint. The clamp turns a failed search into an empty string; without
  // it substr would throw on npos.
  EXPECT_EQ(
      o.text.substr(std::min(o.text.size(), o.text.find("# [ allow ( unused"))),
      "# [ allow ( unused_variables , unused_assignments ) ] match self { "
      "Self :: Unit => { write ! ( formatter , \"unit\" ) } , "
      "Self :: Code => { write ! ( formatter , \"code\" ) } , "
      "Self :: Triple ( _0 , _1 , _2 ) => { write ! ( formatter , \"{}\" , _2 ) } , "
      "Self :: Header { expected , found } => { write ! ( formatter , \"{}\" , expected ) } , "
      "Self :: Empty () => { write ! ( formatter , \"e\" ) } , "
      "Self :: Blank {} => { write ! ( formatter , \"b\" ) } , "
      "} } } } ;");
  // In a struct-like variant only `expected` is read by the message, so `found` keeps the span of
  // its declaration.
  EXPECT_NE(o.spans.find("Self@<call> :@<call> :@<call> Header@Header {@<call> expected@/// "
                         "{expected} ,@<call> found@found"),
            std::string::npos)
      << o.spans;
}

TEST(ImplEnum, PrefixFlagWritesTheEnumMessageFirst) {
  const Outcome o = run_derive(
      "/// Storage failure\n#[prefix_enum_doc_attributes]\nenum E {\n  /// disk full\n  Full,\n}");
  // Each write but the last ends in `?`, so a formatter error returns early, and the last one is
  // the value of the arm. Printed, this reads "Storage failure: disk full".
  EXPECT_NE(o.text.find("Self :: Full => { write ! ( formatter , \"Storage failure\" ) ? ; write "
                        "! ( formatter , \": \" ) ? ; write ! ( formatter , \"disk full\" ) } ,"),
            std::string::npos)
      << o.text;
}

// In an arm the variant's own message comes first: a binding read only by
// the enum's prefix takes the prefix's span, and a prefix argument naming a
// binding that the variant's message reads too takes the variant's span.
TEST(ImplEnum, BindingsTakeTheSpanOfTheMessageThatReadsThem) {
  // The prefix reads `_0` in both arms. In A the variant's message reads `_0` and `_1` too, while
  // in B it reads nothing, so the span of `_0` differs between the arms.
  const Outcome o = run_derive(
      "/// in {0}\n#[prefix_enum_doc_attributes]\nenum E {\n"
      "  /// a {1} {0}\n  A(u8, u8, u8),\n"
      "  /// b\n  B(u8),\n}");
  // `_2` is read by neither message and so has no place in its span.
  EXPECT_NE(o.spans.find("A@A (@<call> _0@<mixed>/// a {1} {0} ,@<call> "
                         "_1@<mixed>/// a {1} {0} ,@<call> _2@<mixed> )"),
            std::string::npos)
      << o.spans;
  // The prefix's literal keeps its own span, but its argument carries the span given to the
  // binding in the pattern. The two must agree for the name to resolve.
  EXPECT_NE(o.spans.find("\"in {}\"@/// in {0} ,@/// in {0} _0@<mixed>/// a {1} {0} )"),
            std::string::npos)
      << o.spans;
  // Nothing in B's own message reads `_0`, so the binding falls to the prefix.
  EXPECT_NE(o.spans.find("B@B (@<call> _0@<mixed>/// in {0} )"), std::string::npos) << o.spans;
  EXPECT_NE(o.spans.find("\"in {}\"@/// in {0} ,@/// in {0} _0@<mixed>/// in {0} )"),
            std::string::npos)
      << o.spans;
}

TEST(ImplEnum, ErrorsAndTheirSpans) {
  struct Case {
    const char* source;
    const char* message;
    const char* start;
    const char* end;
  };
  // With no variant documented the error covers the whole item, from its first token, be it a doc
  // comment or `pub`, to the brace group. Once one variant is documented, the error covers the
  // first variant without a message, from its attributes to its fields or discriminant: in the
  // fourth case both B and D lack one and B is reported.
  const Case cases[] = {
      {"enum E { A, B }", "Missing doc comments", "enum", "{ A, B }"},
      {"/// documented enum\npub enum E { A(u8) }", "Missing doc comments", "/// documented enum",
       "{ A(u8) }"},
      {"pub(crate) enum E { A }", "Missing doc comments", "pub", "{ A }"},
      {"enum E {\n  /// a\n  A,\n  B(u8, u16),\n  /// c\n  C,\n  D,\n}", "missing doc comment", "B",
       "(u8, u16)"},
      {"enum E {\n  /// a\n  A,\n  #[allow(dead_code)]\n  B = 1 + 2,\n}", "missing doc comment",
       "#", "2"},
      {"enum E {\n  /// a\n  A,\n  B { x: u8 },\n}", "missing doc comment", "B", "{ x: u8 }"},
      {"enum E {\n  /// a\n  A,\n  B,\n}", "missing doc comment", "B", "B"},
  };
  for (const Case& c : cases) {
    const Outcome o = run_derive(c.source);
    // Checked apart from the message, because a derive that succeeds or aborts also leaves
    // `failed` false.
    EXPECT_TRUE(o.failed) << c.source;
    EXPECT_EQ(o.message, c.message) << c.source;
    EXPECT_EQ(o.start, c.start) << c.source;
    EXPECT_EQ(o.end, c.end) << c.source;
  }
}

// Each compile-error invocation of `derive_error`'s output, as
// "message @ start .. end" with the source text at its two spans.
std::vector<std::string> rendered_errors(std::string_view source) {
  const LexedSource lexed = test::lex_source(source);
  const TokenStream out = derive_error(lexed.buffer);
  std::vector<std::string> errors;
  for (std::uint32_t i = 0; i + 2 < out.tokens.size(); ++i) {
    const Token& t = out.tokens[i];
    if (t.kind != TokenKind::Ident || out.text_of(i) != "compile_error") continue;
    // `!`, the brace group, then the literal.
    const Token& literal = out.tokens[i + 3];
    errors.push_back(std::string(out.text_of(i + 3)) + " @ " +
                     test::span_text(lexed, source, t.span) + " .. " +
                     test::span_text(lexed, source, literal.span));
  }
  return errors;
}

// Every variant at fault gets one error, for its first mistake, in the
// order the variants are declared; a mistake in the enum's prefix, which
// is written above them, comes first and once.
TEST(ImplEnum, EachVariantAtFaultGetsOneErrorInDeclarationOrder) {
  struct Case {
    const char* source;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"enum E {\n  /// {0:z}\n  A(u8),\n  B,\n  /// {1}\n  C(u8),\n  /// {x}\n  D,\n}",
       {"\"unknown format trait `z`\" @ /// {0:z} .. /// {0:z}", "\"missing doc comment\" @ B .. B",
        "\"`E::C` has no field 1: its field is at position 0\" @ /// {1} .. /// {1}"}},
      // Two undocumented variants of four, the second and the fourth.
      {"enum E {\n  /// a\n  A,\n  B(u8),\n  /// c\n  C,\n  D = 4,\n}",
       {"\"missing doc comment\" @ B .. (u8)", "\"missing doc comment\" @ D .. 4"}},
      // A variant's first mistake only: the trait, then its names.
      {"enum E {\n  /// {2} {0:q}\n  A(u8),\n}",
       {"\"unknown format trait `q`\" @ /// {2} {0:q} .. /// {2} {0:q}"}},
      // The prefix fails for the variant without a field 0, once.
      {"/// at {0}\n#[prefix_enum_doc_attributes]\nenum E {\n  /// a\n  A(u8),\n  /// {self}\n  "
       "B,\n  /// c\n  C,\n}",
       {"\"`E::B` has no field 0: it has no fields\" @ /// at {0} .. /// at {0}",
        "\"a message cannot print the value it describes, as `{self}` would\" @ /// {self} .. "
        "/// {self}"}},
      {"/// at {0:y}\n#[prefix_enum_doc_attributes]\nenum E {\n  /// {0:z}\n  A(u8),\n  B,\n}",
       {"\"unknown format trait `y`\" @ /// at {0:y} .. /// at {0:y}",
        "\"unknown format trait `z`\" @ /// {0:z} .. /// {0:z}",
        "\"missing doc comment\" @ B .. B"}},
      // The prefix read from a later variant when the first has no message.
      {"/// at {0:y}\n#[prefix_enum_doc_attributes]\nenum E {\n  A,\n  /// b\n  B,\n}",
       {"\"unknown format trait `y`\" @ /// at {0:y} .. /// at {0:y}",
        "\"missing doc comment\" @ A .. A"}},
      // No variant documented: one error for the enum, not one per variant.
      {"enum E { A, B }", {"\"Missing doc comments\" @ enum .. { A, B }"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rendered_errors(c.source), c.errors) << c.source;
}

// Beside its errors, a refused enum gets the arms it would have for its
// sound variants, so that the compiler reports their mistakes too (here
// `nme`), and an arm binding nothing around each error; once the prefix
// has failed, no arm writes it.
TEST(ImplEnum, ARefusedEnumKeepsTheArmsOfItsSoundVariants) {
  const char* source =
      "/// {0:q} at\n#[prefix_enum_doc_attributes]\nenum E {\n  /// {nme}\n  A { name: u8 },\n"
      "  B(u8),\n  /// c {0}\n  C(u8),\n}";
  const LexedSource lexed = test::lex_source(source);
  const std::string text = test::to_source(derive_error(lexed.buffer), lexed.buffer);
  EXPECT_EQ(text.rfind("# [ allow", 0), 0u) << text;
  EXPECT_NE(
      text.find("-> :: core :: fmt :: Result { :: core :: compile_error ! { \"unknown format "
                "trait `q`\" } # [ allow ( unused_variables , unused_assignments ) ] match self "
                "{ Self :: A { name } => { write ! ( formatter , \"{}\" , nme ) } , "
                "Self :: B { .. } => { :: core :: compile_error ! { \"missing doc comment\" } "
                "unreachable ! () } , Self :: C ( _0 ) => { write ! ( formatter , \"c {}\" , _0 ) "
                "} , } } } } ;"),
      std::string::npos)
      << text;
}

TEST(ImplEnum, EveryVariantIsReadBeforeAnyIsFoundMissing) {
  struct Case {
    const char* source;
    const char* aborted;
  };
  // In the first case A alone would give "missing doc comment", but the paragraph break in C
  // aborts, so the variants must all be read before that error is raised. The last case has its
  // break in the enum's own doc comment, which is read because of the prefix attribute.
  const Case cases[] = {
      // An undocumented first variant, a malformed third one.
      {"enum E {\n  A,\n  /// b\n  B,\n  /// c\n  ///\n  /// d\n  C,\n}", kParagraphAbort},
      // The missing enum message comes before "Missing doc comments".
      {"#[prefix_enum_doc_attributes]\nenum E { A, B }", kMissingEnumDocAbort},
      {"/// bad\n///\n/// doc\n#[prefix_enum_doc_attributes]\nenum E {\n  /// a\n  A,\n}",
       kParagraphAbort},
  };
  for (const Case& c : cases) EXPECT_EQ(run_derive(c.source).aborted, c.aborted) << c.source;
}

TEST(ImplEnum, EnumDocIsIgnoredWithoutThePrefixFlag) {
  // `doc(hidden)` is a doc attribute without text. It must pass unread here, since only the prefix
  // attribute makes the enum's own message matter.
  const Outcome o = run_derive("#[doc(hidden)]\nenum E {\n  /// a\n  A,\n}");
  EXPECT_EQ(o.aborted, "");
  EXPECT_NE(o.text.find("Self :: A => { write ! ( formatter , \"a\" ) } ,"), std::string::npos)
      << o.text;
}

// A message naming a format trait that the compiler does not know is
// refused over its literal, after every other check of the item.
TEST(UnknownFormatTrait, RefusesTheMessageOverItsLiteral) {
  struct Case {
    const char* source;
    const char* message;
    const char* at;
  };
  const Case cases[] = {
      {"/// é{:q}\nstruct W;", "unknown format trait `q`", "/// é{:q}"},
      {"/// 日本語のメッセージ {nme} 🎉 {name:é}\nstruct W { name: u8 }", "unknown format trait `é`",
       "/// 日本語のメッセージ {nme} 🎉 {name:é}"},
      // Joined lines: the first line's literal carries the message.
      {"/// first\n/// then {0:>8w}\nstruct T(u8);", "unknown format trait `w`", "/// first"},
      // The shorthand gave up on `{}`; the compiler still reads the spec.
      {"/// {} {x:q}\nstruct S { x: u8 }", "unknown format trait `q`", "/// {} {x:q}"},
      {"/// doc\n#[derive(Display)]\n#[quillmark(\"é {v:ü}\")]\nstruct O { v: u8 }",
       "unknown format trait `ü`", "\"é {v:ü}\""},
      {"enum E {\n  /// a\n  A,\n  /// b {0:z}\n  B(u8),\n}", "unknown format trait `z`",
       "/// b {0:z}"},
      {"enum E {\n  /// a\n  A,\n  #[quillmark(\"{0:z}\")]\n  B(u8),\n}",
       "unknown format trait `z`", "\"{0:z}\""},
      // The prefix is written first, so its fault comes before a variant's.
      {"/// fault {0:y}\n#[prefix_enum_doc_attributes]\nenum E {\n  /// {0:z}\n  A(u8),\n}",
       "unknown format trait `y`", "/// fault {0:y}"},
  };
  for (const Case& c : cases) {
    const Outcome o = run_derive(c.source);
    EXPECT_TRUE(o.failed) << c.source;
    EXPECT_EQ(o.message, c.message) << c.source;
    EXPECT_EQ(o.start, c.at) << c.source;
    EXPECT_EQ(o.end, c.at) << c.source;
  }
  // The first variant's mistake comes first, whatever its kind.
  EXPECT_EQ(run_derive("enum E {\n  /// {0:z}\n  A(u8),\n  B,\n}").message,
            "unknown format trait `z`");
  // An abort ends the derive before any error is made.
  EXPECT_EQ(run_derive("enum E {\n  /// {0:z}\n  A(u8),\n  /// b\n  ///\n  /// c\n  B,\n}").aborted,
            kParagraphAbort);
}

TEST(UnknownFormatTrait, KnownTraitsAndOtherFaultsPassThrough) {
  // The first message runs through the known traits and ends with a placeholder that has fill,
  // alignment, sign, `#`, zero padding, width and precision but no trait. There the second colon
  // is the fill character and must not be taken for a trait name.
  const char* const messages[] = {
      "{a:?} {a:x?} {a:X?} {a:x} {a:X} {a:o} {a:b} {a:e} {a:E} {a:p} {a::^+#08.3}",
      // A syntax fault hides the unknown trait from the compiler, which
      // reports the fault over the literal as for any other.
      "{a:q} }",
      "{a:?q}",
      "{a:🎉}",
  };
  for (const char* message : messages) {
    // The field is a u8 for every message: the derive looks at the trait's name, not at whether
    // the field's type implements it, so `{a:p}` passes here.
    const std::string source = std::string("/// ") + message + "\nstruct S { a: u8 }";
    const Outcome o = run_derive(source);
    EXPECT_FALSE(o.failed) << source << ": " << o.message;
    // Checks that a write was produced and leaves its literal open, since a faulty message is
    // handed on for the compiler to report.
    EXPECT_NE(o.text.find("write ! ( formatter"), std::string::npos) << source;
  }
}

}  // namespace
}  // namespace qm
