/*
 * Drives AttrsHelper and append_tokens from Rust-like source text and compares what comes back as
 * plain strings. A source string is lexed and parsed into an Item, a helper is built from the
 * item's attributes, and display or display_with_input then gives a record, no record, or a thrown
 * Abort. The tests check three views of that result: the message text, the source text an abort
 * blames, and the tokens written for the record, with or without their spans. Token indices tie
 * these together, so a buffer, its ranges and the item parsed from it have to stay in step.
 */
#include "attr.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support.hpp"
#include "syntax/abort.hpp"
#include "syntax/parse.hpp"

namespace qm {
namespace {

// Compared whole with the abort's message, so the spaces that end the inner pieces matter:
// adjacent literals are joined with nothing between them.
const char kParagraph[] =
    "Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";
// The common start of the override messages; a row appends its own reason, such as "expected a
// string literal".
const char kOverride[] = "#[quillmark(\"foo\")] must contain string arguments: ";
// Besides being an expected text, this picks out in variant_reading the one abort that must blame
// no token.
const char kMissingEnumDoc[] =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
    "attribute or add a doc comment to the enum itself.";

// Keeps the text, its tokens and the parsed item together, because the item's attributes are read
// against this buffer and blamed tokens are turned back into text through its ranges and source.
struct Item {
  std::string source;
  LexedSource lexed;
  DeriveInput item;
};

// A parse failure is recorded without stopping the test, and the item is then left
// default-constructed, so later checks in the same row may fail as well.
Item parse_item(std::string source) {
  // The text is moved into its final owner before lexing; from here on the parameter must not be
  // read, which is why the lexer gets `parsed.source`.
  Item parsed{std::move(source), {}, {}};
  parsed.lexed = test::lex_source(parsed.source);
  auto result = parse_derive_input(parsed.lexed.buffer);
  if (result.ok()) {
    parsed.item = std::move(result.value());
  } else {
    ADD_FAILURE() << "parse failed: " << result.error().message << "\n" << parsed.source;
  }
  return parsed;
}

// `macro_rules!` hands a `$l:literal` over wrapped in a None-delimited group,
// which the lexer never makes: wrap the token at `index` after the fact.
void wrap_in_none_group(LexedSource& lexed, std::uint32_t index) {
  // A token's `end` is the index just past its subtree. Putting one token in at `index` pushes
  // back the end of every token from there on, and of each earlier group that encloses the
  // position. With index 4, a group at 3 ending at 6 now ends at 7, while a token at 2 ending at 3
  // is unchanged.
  auto& tokens = lexed.buffer.tokens;
  for (std::uint32_t i = 0; i < tokens.size(); ++i) {
    if (i >= index || tokens[i].end > index) ++tokens[i].end;
  }
  // The end is read after the loop has shifted it. A literal at 4 that ended at 5 now ends at 6,
  // so the new group at 4 covers itself and the literal, which moves to 5.
  Token group{TokenKind::Group, static_cast<std::uint8_t>(Delimiter::None), 0, 0, 0,
              tokens[index].end};
  tokens.insert(tokens.begin() + index, group);
  // Ranges are looked up by token index, so the group needs an entry of its own; it takes the
  // literal's range, as it has no text in the source.
  lexed.ranges.insert(lexed.ranges.begin() + index, lexed.ranges[index]);
  // Spans are token indices too. The insertion moved the later tokens by one and gave the group a
  // placeholder span of 0, so all are renumbered.
  for (std::uint32_t i = 0; i < tokens.size(); ++i) tokens[i].span = i;
}

// Finds the first match in token order. Groups are skipped, so a literal that is already wrapped
// is found inside its groups. A miss records a failure and returns 0, which is still a usable
// index for a non-empty buffer.
std::uint32_t index_of(const LexedSource& lexed, std::string_view text) {
  for (std::uint32_t i = 0; i < lexed.buffer.size(); ++i) {
    if (lexed.buffer.tokens[i].kind != TokenKind::Group && lexed.buffer.text_of(i) == text) {
      return i;
    }
  }
  ADD_FAILURE() << "no token " << text;
  return 0;
}

// What reading an attribute list gives: the message text after the shorthand,
// "<none>" for no record, or "abort: " and the message.
std::string reading(const Item& parsed, const Vec<Attribute>& attrs) {
  // The helper is built inside the try block, so an abort from its constructor would be reported
  // like one from display.
  try {
    // The flags come from the item's attributes, while the message is read from `attrs`, which the
    // caller passes separately.
    const AttrsHelper helper(parsed.lexed.buffer, parsed.item.attrs);
    auto record = helper.display(attrs);
    // A returned error gets a different prefix from a thrown Abort. No row expects "error: ", so
    // taking that route fails the comparison.
    if (!record.ok()) return "error: " + std::string(record.error().message);
    if (!record.value()) return "<none>";
    return std::string(record.value()->format_literal.value);
  } catch (const Abort& abort) {
    return "abort: " + std::string(abort.message);
  }
}

// Off and On limit a row to one setting of ignore_extra_doc_attributes; Either runs it under both
// and demands the same result.
enum class Flag { Off, On, Either };

struct ReadingCase {
  std::string attributes;
  Flag flag;
  std::string expected;
};

TEST(AttrsHelperDisplay, ReadsDocCommentsAndTheOverride) {
  const std::string paragraph = std::string("abort: ") + kParagraph;
  const ReadingCase cases[] = {
      {"/// Hello\n/// world\n", Flag::Either, "Hello world"},
      {"///    spaced out   \n", Flag::Either, "spaced out"},
      {"/** Hello */\n", Flag::Either, "Hello"},
      {"/**\n * Hello\n *\n * world\n */\n", Flag::Either, "Hello\n\nworld"},
      {"/** a\n   b */\n/** c */\n", Flag::Either, "a\nb c"},
      {"/// Hello\n///\n/// world\n", Flag::Off, paragraph},
      {"/// Hello\n///\n/// world\n", Flag::On, "Hello"},
      {"/// Hello\n/// again\n///\n/// world\n", Flag::On, "Hello again"},
      {"/// Hello\n///\n", Flag::Off, paragraph},
      {"///\n/// Hello\n", Flag::On, ""},
      {"/// ** bold **\n", Flag::Either, "bold **"},
      {"/// * item\n", Flag::Either, "item"},
      {"/// ***\n", Flag::Off, paragraph},
      {"", Flag::Either, "<none>"},
      {"#[Doc = \"x\"]\n#[a::doc = \"x\"]\n#[doc::a = \"x\"]\n", Flag::Either, "<none>"},
      // Escapes are resolved and raw strings taken as written before trimming.
      {"#[doc = \"tab\\there\\r\\n  next\"]\n", Flag::Either, "tab\there\nnext"},
      {"#[doc = r\"raw \\n\"]\n", Flag::Either, "raw \\n"},
      // White space is the Unicode set; a zero-width space is not in it.
      {"#[doc = \"\\u{3000}\\u{a0} wide \\u{2003}\\u{85}\\u{2029}\"]\n", Flag::Either, "wide"},
      {"#[doc = \"\\u{200b}x\"]\n", Flag::Either, "\u200bx"},
      {"#[doc = \"\\u{1680}* \\u{205f}x\"]\n", Flag::Either, "x"},
      // The override wins over any doc attribute, however malformed.
      {"#[quillmark(\"Custom {x}\")]\n/// Hello\n", Flag::Either, "Custom {}"},
      {"/// a\n///\n#[doc(hidden)]\n#[quillmark(\"text\")]\n", Flag::Off, "text"},
      {"#[quillmark(\"first\")]\n#[quillmark = 5]\n", Flag::Either, "first"},
      {"#[quillmark[\"square\"]]\n", Flag::Either, "square"},
      {"#[quillmark{\"brace\"}]\n", Flag::Either, "brace"},
      {"#[quillmark(r#\"raw \"q\"\"#)]\n", Flag::Either, "raw \"q\""},
      // Nothing after the first blank piece is examined with the flag.
      {"/// a\n///\n#[doc(hidden)]\n", Flag::On, "a"},
      {"/// a\n///\n#[doc = include_str!(\"f\")]\n", Flag::On, "a"},
      {"/// a\n#[doc(hidden)]\n", Flag::Either, "abort: not implemented"},
      {"/// a\n#[doc(hidden)]\n///\n", Flag::Off, "abort: not implemented"},
      {"/// a\n///\n#[doc(hidden)]\n", Flag::Off, paragraph},
      {"#[doc(hidden)]\n///\n", Flag::On, "abort: not implemented"},
  };
  for (const auto& c : cases) {
    for (const bool flag : {false, true}) {
      // An Off row skips the pass with the flag and an On row the pass without it, so those run
      // once and an Either row twice.
      if ((c.flag == Flag::Off && flag) || (c.flag == Flag::On && !flag)) continue;
      // The flag goes in front of the row's attributes, so these runs also show that display
      // passes over an attribute that is neither documentation nor an override.
      const std::string source =
          (flag ? "#[ignore_extra_doc_attributes]\n" : "") + c.attributes + "struct S;";
      const Item parsed = parse_item(source);
      EXPECT_EQ(reading(parsed, parsed.item.attrs), c.expected) << source;
    }
  }
}

// The flag depends on the attribute's path alone: whatever follows the name is ignored, even an
// argument that makes no sense.
TEST(AttrsHelper, AnyFormOfAHelperAttributeSetsItsFlag) {
  const std::string forms[] = {"", " = 1", "(x)", "[y]"};
  for (const auto& form : forms) {
    const Item parsed = parse_item("#[ignore_extra_doc_attributes" + form +
                                   "]\n#[prefix_enum_doc_attributes" + form + "]\nstruct S;");
    const AttrsHelper helper(parsed.lexed.buffer, parsed.item.attrs);
    EXPECT_TRUE(helper.ignore_extra_doc_attributes()) << form;
    EXPECT_TRUE(helper.prefix_enum_doc_attributes()) << form;
  }
  // A longer path that begins with the name, or a different letter case, is another attribute and
  // must leave the flag unset.
  const Item plain =
      parse_item("#[ignore_extra_doc_attributes::x]\n#[Prefix_enum_doc_attributes]\nstruct S;");
  const AttrsHelper helper(plain.lexed.buffer, plain.item.attrs);
  EXPECT_FALSE(helper.ignore_extra_doc_attributes());
  EXPECT_FALSE(helper.prefix_enum_doc_attributes());
}

struct AbortCase {
  std::string attributes;
  std::string message;
  // The source text from the blamed start token through the end token.
  std::string blamed;
};

// Checks where an abort points as well as what it says. In the first row the blamed text is the
// bare "///", so the blank comment is at fault, not the text around it. In the last row a good doc
// comment follows, yet the malformed override still aborts.
TEST(AttrsHelperDisplay, AbortsBlameTheAttribute) {
  // Made a std::string so that `over + "..."` concatenates; two character arrays cannot be added.
  const std::string over = kOverride;
  const AbortCase cases[] = {
      {"/// Hello\n///\n/// world\n", kParagraph, "///"},
      {"#[doc(hidden)]\n/// a\n", "not implemented", "#[doc(hidden)]"},
      {"/// a\n#[doc]\n", "not implemented", "#[doc]"},
      {"/// a\n#[doc(alias = \"x\")]\n", "not implemented", "#[doc(alias = \"x\")]"},
      {"/// a\n#[doc = include_str!(\"f\")]\n", "not implemented", "#[doc = include_str!(\"f\")]"},
      {"/// a\n#[doc = concat!(\"a\", \"b\")]\n", "not implemented",
       "#[doc = concat!(\"a\", \"b\")]"},
      {"#[doc = 42]\n", "not implemented", "#[doc = 42]"},
      {"#[doc = b\"x\"]\n", "not implemented", "#[doc = b\"x\"]"},
      {"#[doc = \"a\" \"b\"]\n", "not implemented", "#[doc = \"a\" \"b\"]"},
      {"#[quillmark]\n", over + "expected a delimited argument", "#[quillmark]"},
      {"#[quillmark = \"x\"]\n", over + "expected a delimited argument", "#[quillmark = \"x\"]"},
      {"#[quillmark()]\n", over + "expected a string literal", "#[quillmark()]"},
      {"#[quillmark(42)]\n", over + "expected a string literal", "#[quillmark(42)]"},
      {"#[quillmark(b\"x\")]\n", over + "expected a string literal", "#[quillmark(b\"x\")]"},
      {"#[quillmark(x \"a\")]\n", over + "expected a string literal", "#[quillmark(x \"a\")]"},
      {"#[quillmark(\"a\", \"b\")]\n", over + "unexpected token after the string literal",
       "#[quillmark(\"a\", \"b\")]"},
      {"#[quillmark(\"a\";)]\n/// ok\n", over + "unexpected token after the string literal",
       "#[quillmark(\"a\";)]"},
  };
  for (const auto& c : cases) {
    const std::string source = c.attributes + "struct S;";
    const Item parsed = parse_item(source);
    const AttrsHelper helper(parsed.lexed.buffer, parsed.item.attrs);
    try {
      (void)helper.display(parsed.item.attrs);
      // Reached when display returns normally, whether with a record, without one or with an
      // error, since its result is discarded.
      ADD_FAILURE() << "no abort: " << source;
    } catch (const Abort& abort) {
      EXPECT_EQ(abort.message, c.message) << source;
      // Both indices are checked before they are used on `ranges`. An abort that blames no token
      // would fail here and end the test rather than read out of bounds.
      ASSERT_LT(abort.blamed_start, parsed.lexed.ranges.size()) << source;
      ASSERT_LT(abort.blamed_end, parsed.lexed.ranges.size()) << source;
      const auto begin = parsed.lexed.ranges[abort.blamed_start].begin;
      const auto end = parsed.lexed.ranges[abort.blamed_end].end;
      // Ranges are half-open offsets into the source. For a source starting with "#[doc(hidden)]"
      // the start token begins at 0 and the end token ends at 14, so 14 characters are compared.
      EXPECT_EQ(parsed.source.substr(begin, end - begin), c.blamed) << source;
    }
  }
}

std::string rendered(const Item& parsed, const TokenStream& out, bool spans) {
  return spans ? test::with_spans(out, parsed.lexed, parsed.source)
               : test::to_source(out, parsed.lexed.buffer);
}

// An empty `spans` means that only the tokens are compared for that row.
struct TokensCase {
  std::string attributes;
  std::string tokens;
  std::string spans;
};

TEST(AppendTokens, WritesTheRecordAsAWriteCall) {
  // In the span text, what follows `@` is the origin of the token: the call site, the mixed site,
  // or the source text of an input token. Named and numbered placeholders move out of the literal,
  // so "{0:?}" becomes "{:?}" with the argument `_0`. A message joined from two doc comments takes
  // the span of the first for its literal and its arguments.
  const TokensCase cases[] = {
      {"/// Hello\n", "write ! ( formatter , \"Hello\" )",
       "write@<call> !@<call> (@<call> formatter@<mixed> ,@<call> \"Hello\"@/// Hello )"},
      {"/// {a} and\n/// {0:?}\n", "write ! ( formatter , \"{} and {:?}\" , a , _0 )",
       "write@<call> !@<call> (@<call> formatter@<mixed> ,@<call> \"{} and {:?}\"@/// {a} and "
       ",@/// {a} and a@/// {a} and ,@/// {a} and _0@/// {a} and )"},
      {"#[quillmark(\"\")]\n", "write ! ( formatter , \"\" )", ""},
      // A rewritten override is rebuilt at its literal's span.
      {"#[quillmark(r\"{x}!\")]\n", "write ! ( formatter , \"{}!\" , x )",
       "write@<call> !@<call> (@<call> formatter@<mixed> ,@<call> \"{}!\"@r\"{x}!\" ,@r\"{x}!\" "
       "x@r\"{x}!\" )"},
      // An override the shorthand gives up on is the input token itself.
      {"#[quillmark(r\"{} \\n\")]\n", "write ! ( formatter , r\"{} \\n\" )",
       "write@<call> !@<call> (@<call> formatter@<mixed> ,@<call> r\"{} \\n\"@r\"{} \\n\" )"},
      // A doc message is always a new literal, even when not rewritten.
      {"#[doc = r\"{}\"]\n/// more\n", "write ! ( formatter , \"{} more\" )",
       "write@<call> !@<call> (@<call> formatter@<mixed> ,@<call> \"{} more\"@r\"{}\" )"},
      {"/// say \"hi\" \\ {{ok}}\n", "write ! ( formatter , \"say \\\"hi\\\" \\\\ {{ok}}\" )", ""},
  };
  for (const auto& c : cases) {
    const Item parsed = parse_item(c.attributes + "struct S;");
    const AttrsHelper helper(parsed.lexed.buffer, parsed.item.attrs);
    auto record = helper.display(parsed.item.attrs);
    // The order matters: value() may be called only on a success, and the optional inside must
    // hold a record before it is dereferenced below.
    ASSERT_TRUE(record.ok() && record.value()) << c.attributes;
    TokenStream out;
    Builder b(out, parsed.lexed.buffer);
    append_tokens(*record.value(), b);
    EXPECT_EQ(rendered(parsed, out, false), c.tokens) << c.attributes;
    if (!c.spans.empty()) {
      EXPECT_EQ(rendered(parsed, out, true), c.spans) << c.attributes;
    }
  }
}

struct VariantCase {
  std::string source;
  // One rendering per variant: the tokens, "<none>", or "abort: " and the
  // message.
  std::vector<std::string> variants;
};

// Reads one variant with a fresh helper, passing the enum's attributes first and the variant's
// second. As in `reading`, results and aborts become strings, but here the record is written out
// as tokens, so the prefix shows as separate write calls.
std::string variant_reading(const Item& parsed, const Variant& variant) {
  try {
    const AttrsHelper helper(parsed.lexed.buffer, parsed.item.attrs);
    auto record = helper.display_with_input(parsed.item.attrs, variant.attrs);
    if (!record.ok()) return "error: " + std::string(record.error().message);
    if (!record.value()) return "<none>";
    TokenStream out;
    Builder b(out, parsed.lexed.buffer);
    append_tokens(*record.value(), b);
    return test::to_source(out, parsed.lexed.buffer);
  } catch (const Abort& abort) {
    // No attribute is at fault when the enum has none to read.
    if (abort.message == kMissingEnumDoc) {
      EXPECT_EQ(abort.blamed_start, kNoIndex);
    }
    return "abort: " + std::string(abort.message);
  }
}

TEST(AttrsHelperDisplayWithInput, PrefixesTheEnumMessage) {
  const std::string missing = std::string("abort: ") + kMissingEnumDoc;
  const VariantCase cases[] = {
      {"/// Storage failure\n#[prefix_enum_doc_attributes]\nenum E {\n/// disk full\nA,\nB }",
       {"write ! ( formatter , \"Storage failure\" ) ? ; write ! ( formatter , \": \" ) ? ; "
        "write ! ( formatter , \"disk full\" )",
        "<none>"}},
      {"#[prefix_enum_doc_attributes]\n#[quillmark(\"\")]\nenum E {\n/// {0}\nA(u8) }",
       {"write ! ( formatter , \"\" ) ? ; write ! ( formatter , \": \" ) ? ; "
        "write ! ( formatter , \"{}\" , _0 )"}},
      // Without the flag the enum's own attributes are never read.
      {"#[doc(hidden)]\n#[quillmark(1)]\nenum E {\n/// x\nA }", {"write ! ( formatter , \"x\" )"}},
      {"#[prefix_enum_doc_attributes]\nenum E {\nA,\n/// x\nB }", {missing, missing}},
      // The enum is read first, so its fault wins over the variant's.
      {"#[prefix_enum_doc_attributes]\n#[doc(hidden)]\nenum E {\n#[quillmark]\nA }",
       {"abort: not implemented"}},
      {"#[prefix_enum_doc_attributes]\n/// E\nenum E {\n#[quillmark]\nA }",
       {std::string("abort: ") + kOverride + "expected a delimited argument"}},
      // The flag governs the enum's message and every variant's; on a variant
      // it does nothing.
      {"#[ignore_extra_doc_attributes]\n#[prefix_enum_doc_attributes]\n/// E\n///\n/// more\n"
       "enum E {\n/// a\n///\n/// b\nA }",
       {"write ! ( formatter , \"E\" ) ? ; write ! ( formatter , \": \" ) ? ; "
        "write ! ( formatter , \"a\" )"}},
      {"enum E {\n#[ignore_extra_doc_attributes]\n/// a\n///\n/// b\nA }",
       {std::string("abort: ") + kParagraph}},
  };
  for (const auto& c : cases) {
    const Item parsed = parse_item(c.source);
    // Stops before the loop if the counts differ, since the loop indexes the parsed variants by
    // the row's expected count.
    ASSERT_EQ(parsed.item.variants.size(), c.variants.size()) << c.source;
    for (std::size_t i = 0; i < c.variants.size(); ++i) {
      EXPECT_EQ(variant_reading(parsed, parsed.item.variants[i]), c.variants[i])
          << c.source << "\nvariant " << i;
    }
  }
}

TEST(AttrsHelperDisplay, SeesThroughMacroFragmentGroups) {
  // `literal` is the exact token text to look up, quotes and any `r` included, and `wraps` is how
  // many groups to nest around it.
  struct Case {
    std::string attributes;
    std::string literal;
    int wraps;
    std::string tokens;
  };
  const Case cases[] = {
      {"#[doc = \" {x} \"]\n/// y\n", "\" {x} \"", 1, "write ! ( formatter , \"{} y\" , x )"},
      {"#[doc = \"a\"]\n", "\"a\"", 2, "write ! ( formatter , \"a\" )"},
      {"#[quillmark(\"{0}\")]\n", "\"{0}\"", 1, "write ! ( formatter , \"{}\" , _0 )"},
      {"#[quillmark(r\"{}\")]\n", "r\"{}\"", 2, "write ! ( formatter , r\"{}\" )"},
  };
  for (const auto& c : cases) {
    // The item is built by hand instead of through parse_item because the groups have to go in
    // after lexing and before parsing.
    Item parsed{c.attributes + "struct S;", {}, {}};
    parsed.lexed = test::lex_source(parsed.source);
    // The literal is looked up again on each pass since wrapping moves it by one. The second group
    // therefore lands inside the first, directly around the literal.
    for (int i = 0; i < c.wraps; ++i)
      wrap_in_none_group(parsed.lexed, index_of(parsed.lexed, c.literal));
    auto result = parse_derive_input(parsed.lexed.buffer);
    ASSERT_TRUE(result.ok()) << result.error().message;
    parsed.item = std::move(result.value());
    const AttrsHelper helper(parsed.lexed.buffer, parsed.item.attrs);
    auto record = helper.display(parsed.item.attrs);
    ASSERT_TRUE(record.ok() && record.value()) << c.attributes;
    TokenStream out;
    Builder b(out, parsed.lexed.buffer);
    append_tokens(*record.value(), b);
    EXPECT_EQ(test::to_source(out, parsed.lexed.buffer), c.tokens) << c.attributes;
    // The message points at the literal inside the groups.
    const Token& lit = out.tokens[5];
    // Index 5 is the message: `write`, `!`, the argument group, `formatter` and the comma take 0
    // to 4. Its span must be the literal's index, which differs from that of the group around it.
    EXPECT_EQ(lit.span, index_of(parsed.lexed, c.literal)) << c.attributes;
  }
}

}  // namespace
}  // namespace qm
