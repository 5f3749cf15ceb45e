// What a placeholder reads, and the derive's own errors where it can read
// nothing: every mistake is reported once, at the message or the item, in
// the user's words, and the output beside it keeps the item printable.
#include <gtest/gtest.h>

#include <string>

#include "run_derive.hpp"
#include "support.hpp"
#include "syntax/lang.hpp"

namespace qm {
namespace {

struct Derived {
  bool failed = false;
  std::string message;
  std::string start;
  std::string end;
  std::string text;
};

Derived derive_source(const std::string& source) {
  const LexedSource lexed = test::lex_source(source);
  DeriveOutcome outcome = run_derive(lexed.buffer);
  Derived d;
  d.failed = outcome.status == DeriveOutcome::Status::Error;
  d.message = std::string(StrView(outcome.message).data(), outcome.message.size());
  if (d.failed) {
    d.start = test::span_text(lexed, source, outcome.start);
    d.end = test::span_text(lexed, source, outcome.end);
  } else {
    d.text = test::to_source(outcome.tokens, lexed.buffer);
  }
  return d;
}

// The `write!` call of a derived struct or of its only variant.
std::string write_call(const std::string& text) {
  const std::size_t at = text.find("write ! (");
  if (at == std::string::npos) return "no write in: " + text;
  return text.substr(at, text.find(')', at) - at + 1);
}

TEST(ImplStruct, UndocumentedStructIsAnErrorOverTheWholeItem) {
  struct Case {
    const char* source;
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {"struct S<T> { t: T }", "struct", "{ t: T }"},
      {"#[derive(Debug)]\npub struct S(u8);", "#", ";"},
      {"pub(crate) struct S;", "pub", ";"},
      {"struct S<T>(T) where T: Copy;", "struct", ";"},
      // A helper attribute is no message.
      {"#[ignore_extra_doc_attributes]\nstruct S {}", "#", "{}"},
  };
  for (const Case& c : cases) {
    const Derived d = derive_source(c.source);
    EXPECT_TRUE(d.failed) << c.source;
    EXPECT_EQ(d.message, "missing doc comment") << c.source;
    EXPECT_EQ(d.start, c.start) << c.source;
    EXPECT_EQ(d.end, c.end) << c.source;
  }
}

TEST(FieldNames, PlaceholdersReadTheFieldsTheyName) {
  struct Case {
    const char* source;
    const char* write;
  };
  const Case cases[] = {
      // A number reads the unnamed field at its value, as `format!` does.
      {"/// {01} {0}\nstruct P(u8, u8);", "write ! ( formatter , \"{} {}\" , _1 , _0 )"},
      {"/// {000}\nstruct P(u8);", "write ! ( formatter , \"{}\" , _0 )"},
      // A keyword reads the raw field that it spells.
      {"/// {type:?} {r#type}\nstruct K { r#type: u8 }",
       "write ! ( formatter , \"{:?} {}\" , r#type , r#type )"},
      {"/// {async}\nstruct K { r#async: u8 }", "write ! ( formatter , \"{}\" , r#async )"},
      // A plain field of a keyword's name, as 2015 code may have one.
      {"/// {dyn}\nstruct K { dyn: u8 }", "write ! ( formatter , \"{}\" , dyn )"},
      // Names outside ASCII.
      {"/// Hallo {n\u00e4me}\nstruct U { n\u00e4me: u8 }",
       "write ! ( formatter , \"Hallo {}\" , n\u00e4me )"},
      // A named field `_0` is no position.
      {"/// {_0}\nstruct N { _0: u8 }", "write ! ( formatter , \"{}\" , _0 )"},
      // A name that matches no field is the compiler's to report.
      {"/// {nme}\nstruct N { name: u8 }", "write ! ( formatter , \"{}\" , nme )"},
      // A bare placeholder leaves the message as written, unchecked.
      {"/// {} {9}\nstruct P(u8);", "write ! ( formatter , \"{} {9}\" )"},
  };
  for (const Case& c : cases) {
    const Derived d = derive_source(c.source);
    EXPECT_FALSE(d.failed) << c.source << ": " << d.message;
    EXPECT_EQ(write_call(d.text), c.write) << c.source;
  }
}

// A keyword is a whole name: one that begins or ends like a keyword, or
// holds one, is an ordinary name, with or without a field of that name.
TEST(FieldNames, NamesLongerThanAKeywordAreOrdinaryNames) {
  struct Case {
    const char* source;
    const char* write;
  };
  const Case cases[] = {
      {"/// {typ} {types} {ype} {fnord} {asx}\n"
       "struct K { typ: u8, types: u8, ype: u8, fnord: u8, asx: u8 }",
       "write ! ( formatter , \"{} {} {} {} {}\" , typ , types , ype , fnord , asx )"},
      {"/// {selfish} {self_} {Selfie} {superb} {crate_} {r#selfish}\n"
       "struct S { selfish: u8, self_: u8, Selfie: u8, superb: u8, crate_: u8 }",
       "write ! ( formatter , \"{} {} {} {} {} {}\" , selfish , self_ , Selfie , superb , "
       "crate_ , r#selfish )"},
      // With no such field the name is left for the compiler to refuse.
      {"/// {typ:?} {selfish} {Selfish} {supers} {crates} {_self}\nstruct U;",
       "write ! ( formatter , \"{:?} {} {} {} {} {}\" , typ , selfish , Selfish , supers , "
       "crates , _self )"},
      {"enum E {\n  #[quillmark(\"{types} {self_}\")]\n  V { types: u8, self_: u8 },\n}",
       "write ! ( formatter , \"{} {}\" , types , self_ )"},
  };
  for (const Case& c : cases) {
    const Derived d = derive_source(c.source);
    EXPECT_FALSE(d.failed) << c.source << ": " << d.message;
    EXPECT_EQ(write_call(d.text), c.write) << c.source;
  }
}

TEST(FieldNames, PlaceholdersThatCanReadNoFieldAreErrorsAtTheMessage) {
  struct Case {
    const char* source;
    const char* message;
    const char* at;
  };
  const Case cases[] = {
      {"/// {3}\nstruct Pair(u8, u8);",
       "`Pair` has no field 3: its 2 fields are at positions 0 and 1", "/// {3}"},
      {"/// {03}\nstruct One(u8);", "`One` has no field 03: its field is at position 0",
       "/// {03}"},
      {"/// {3}\nstruct T3(u8, u8, u8);",
       "`T3` has no field 3: its 3 fields are at positions 0 to 2", "/// {3}"},
      {"/// {99999999999999999999999}\nstruct One(u8);",
       "`One` has no field 99999999999999999999999: its field is at position 0",
       "/// {99999999999999999999999}"},
      {"/// {0}\nstruct Named { a: u8 }", "`Named` has no field 0: it has no unnamed fields",
       "/// {0}"},
      {"/// {0}\nstruct Unit;", "`Unit` has no field 0: it has no fields", "/// {0}"},
      {"/// {0}\nstruct Empty();", "`Empty` has no field 0: it has no fields", "/// {0}"},
      {"/// {0}\nstruct Blank {}", "`Blank` has no field 0: it has no fields", "/// {0}"},
      {"enum E {\n  /// ok {0}\n  A(u8),\n  /// {1}\n  B(u8),\n}",
       "`E::B` has no field 1: its field is at position 0", "/// {1}"},
      // The prefix is read against every variant's fields.
      {"/// in {0}\n#[derive(Display)]\n#[prefix_enum_doc_attributes]\nenum E {\n  /// a\n  "
       "A(u8),\n"
       "  /// b\n  B { x: u8 },\n}",
       "`E::B` has no field 0: it has no unnamed fields", "/// in {0}"},
      {"/// {type}\nstruct K { kind: u8 }",
       "`type` is a keyword; a field of that name is written `{r#type}`", "/// {type}"},
      {"/// {fn}\nstruct K(u8);", "`fn` is a keyword; a field of that name is written `{r#fn}`",
       "/// {fn}"},
      {"/// value {self}\nstruct S { a: u8 }",
       "a message cannot print the value it describes, as `{self}` would", "/// value {self}"},
      {"/// {Self}\nstruct S;", "a message cannot print the value it describes, as `{Self}` would",
       "/// {Self}"},
      // A field read as an expression would read it: the name, with its spec.
      {"/// at {self.host}\nstruct S { host: u8 }",
       "a message reads fields by name: write `{host}`", "/// at {self.host}"},
      {"/// {a} {{self}} {self.größe:>8} {self}\nstruct S { a: u8, größe: u8 }",
       "a message reads fields by name: write `{größe:>8}`",
       "/// {a} {{self}} {self.größe:>8} {self}"},
      {"/// {self.0.len()}\nstruct T(u8);", "a message reads fields by name: write `{0}`",
       "/// {self.0.len()}"},
      // A spec that reads another argument is not repeated.
      {"/// {self.x:>w$} {self.x:>1$}\nstruct S { x: u8, w: usize }",
       "a message reads fields by name: write `{x:>w$}`", "/// {self.x:>w$} {self.x:>1$}"},
      {"/// {self.x:{w}}\nstruct S { x: u8, w: usize }",
       "a message reads fields by name: write `{x}`", "/// {self.x:{w}}"},
      // Nothing that names a field after the `.`.
      {"/// {self.}\nstruct S;", "a message cannot print the value it describes, as `{self}` would",
       "/// {self.}"},
      {"/// {Self.x}\nstruct S;",
       "a message cannot print the value it describes, as `{Self}` would", "/// {Self.x}"},
      {"/// {super}\nstruct S;", "`super` is a keyword and cannot name a field", "/// {super}"},
      {"#[quillmark(\"{crate:?}\")]\nstruct S;", "`crate` is a keyword and cannot name a field",
       "\"{crate:?}\""},
  };
  for (const Case& c : cases) {
    const Derived d = derive_source(c.source);
    EXPECT_TRUE(d.failed) << c.source;
    EXPECT_EQ(d.message, c.message) << c.source;
    EXPECT_EQ(d.start, c.at) << c.source;
    EXPECT_EQ(d.end, c.at) << c.source;
    EXPECT_EQ(d.message.find("_0"), std::string::npos) << d.message;
  }
}

// The error comes inside an implementation of the item, so that the
// compiler reports nothing more where the item is printed, and inside its
// method's body, where the compiler goes on to check the rest of the module:
// at item level, it would report no unresolved name there.
TEST(DeriveError, AnErrorComesInsideAnImplementationNeverReached) {
  struct Case {
    const char* source;
    const char* impl;
  };
  const Case cases[] = {
      {"struct S<T>(T);",
       "impl < T > :: core :: fmt :: Display for S < T > where T : :: core :: fmt :: Display"},
      {"union U { a: u8 }", "impl :: core :: fmt :: Display for U"},
      {"enum E { A }", "impl :: core :: fmt :: Display for E"},
      {"/// {x:q}\nstruct Q { x: u8 }", "impl :: core :: fmt :: Display for Q"},
      {"/// {3}\nstruct P(u8);", "impl :: core :: fmt :: Display for P"},
  };
  for (const Case& c : cases) {
    const LexedSource lexed = test::lex_source(c.source);
    const std::string text = test::to_source(derive_error(lexed.buffer), lexed.buffer);
    EXPECT_EQ(text.rfind("# [ allow", 0), 0u) << text;
    const std::size_t impl = text.find(c.impl);
    ASSERT_NE(impl, std::string::npos) << text;
    const std::size_t body = text.find(
        "-> :: core :: fmt :: Result { let _ = formatter ; :: core :: compile_error ! { \"", impl);
    EXPECT_NE(body, std::string::npos) << text;
    EXPECT_NE(text.find("\" } unreachable ! () } } } ;", body), std::string::npos) << text;
  }
  // An item that does not parse has nothing to implement: its error stands
  // in an anonymous constant's block, out of item position too.
  const LexedSource lexed = test::lex_source("struct S(u8); struct");
  const std::string text = test::to_source(derive_error(lexed.buffer), lexed.buffer);
  EXPECT_EQ(text.rfind("const _ : () = { :: core :: compile_error ! { \"", 0), 0u) << text;
  EXPECT_EQ(text.find("impl"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm
