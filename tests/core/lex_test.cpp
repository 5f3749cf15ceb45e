/*
 * Checks the Rust lexer by comparing readable renderings of its output with expected strings. Most
 * tests are tables: each parameterised fixture has one test body, and its instantiated suites
 * supply source texts with the expected tokens, source ranges or error. Successful token buffers
 * are turned into Copy records by copy_all, which leaves it to the support renderers to walk the
 * groups, and render also marks literals and broken token fields in the text. The tests at the end
 * look at fields directly where a rendering would not show them: nesting depth, where text is
 * stored, and how lexing resumes after an error.
 */
#include "lex/lex.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support.hpp"

namespace qm {
namespace {

// The buffer as a stream of Copy records, one per top-level tree, so that
// rendering it also walks every group's `end`.
TokenStream copy_all(const TokenBuffer& buffer) {
  TokenStream out;
  // Stepping to `end` skips a group's contents. For `f(a) b` the tokens are f, the group, a and b,
  // so i takes 0, 1 and 3 and three records come out. The loop finishes only because every token's
  // `end` lies beyond its own index.
  for (std::uint32_t i = 0; i < buffer.size(); i = buffer.tokens[i].end) {
    Token t{};
    t.kind = TokenKind::Copy;
    t.span = i;
    // The size is read before the push, so each record ends right after itself and has no children
    // in the output stream. The copied tree stays in the buffer, found through `span`.
    t.end = static_cast<std::uint32_t>(out.tokens.size()) + 1;
    out.tokens.push_back(t);
  }
  return out;
}

// Like the support rendering, with literals marked so that they cannot be
// taken for identifiers or punctuation; joint punctuation has no space after.
std::string render(const TokenBuffer& buffer) {
  // The marked copy keeps kinds, flags and `end` values but starts with empty text, so every token
  // must be given a new text position below before anything is rendered.
  TokenBuffer marked;
  marked.tokens = buffer.tokens;
  // This loop goes through tokens one by one rather than by `end`, so those nested inside groups
  // are marked and checked too.
  for (std::uint32_t i = 0; i < buffer.size(); ++i) {
    Token& t = marked.tokens[i];
    std::string text(buffer.text_of(i));
    if (t.kind == TokenKind::Literal) text = "<" + text + ">";
    // `rfind` with position 0 can match only at the start, so this asks whether the text begins
    // with `r#`.
    const bool raw_text = text.rfind("r#", 0) == 0;
    // The spelling and the raw flag must agree in both directions: `r#match` without the flag
    // fails, and so does a plain name that carries it. The added text makes the comparison with
    // the expected string fail and shows which token was wrong.
    if (t.kind == TokenKind::Ident && raw_text != (t.flag == kRawIdent)) text += "!flag";
    // In a freshly lexed buffer a token's span is its own index, which is also its index into the
    // ranges.
    if (t.span != i) text += "!span";
    // The offset has to be taken before the text is appended, since it is the old length of the
    // marked text.
    t.text_begin = static_cast<std::uint32_t>(marked.text.size());
    t.text_len = static_cast<std::uint32_t>(text.size());
    marked.text += text;
  }
  // Only text fields changed, so the copied `end` values still describe the groups. The stream's
  // indices and the text must both come from the marked buffer.
  return test::to_source(copy_all(marked), marked);
}

struct TokenCase {
  std::string source;
  std::string tokens;
  // GoogleTest finds this friend by argument-dependent lookup and prints a failing parameter as
  // its source text instead of as raw bytes.
  friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.source; }
};

class LexTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(LexTokens, Renders) {
  const TokenCase& c = GetParam();
  const LexedSource lexed = test::lex_source(c.source);
  EXPECT_EQ(render(lexed.buffer), c.tokens) << "source: " << c.source;
  // Ranges run parallel to tokens, one for each, including the tokens made from a doc comment.
  EXPECT_EQ(lexed.ranges.size(), lexed.buffer.tokens.size());
}

// Names directly before `#`, a string or a character are split off rather than refused as
// prefixes. U+2028 counts as white space. The C++ literals are broken after some escapes because a
// hex escape takes in every hex digit that follows, and `b` is one.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, LexTokens,
    testing::Values(TokenCase{"fn _ self r#match r#x1 x_1", "fn _ self r#match r#x1 x_1"},
                    TokenCase{"\xC3\xBC"
                              "ber \xE5\x90\x8D",
                              "\xC3\xBC"
                              "ber \xE5\x90\x8D"},
                    TokenCase{"impl#x foo\"x\" z'a'", "impl # x foo <\"x\"> z <'a'>"},
                    // Unicode's identifier classes: a letterlike symbol that
                    // starts one, a middle dot and a combining mark that only
                    // continue one.
                    TokenCase{"\u2118x a\u00b7b e\u0301", "\u2118x a\u00b7b e\u0301"},
                    TokenCase{"a\xE2\x80\xA8"
                              "b\tc\r\nd",
                              "a b c d"}));

// Joint means only that punctuation follows at once; operators are not recognised. Hence `::<` and
// `>=>` come out as single runs, while the `#` in `#[a]` stands apart because a bracket follows. A
// minus sign is never part of a number: `-1` is two tokens.
INSTANTIATE_TEST_SUITE_P(
    Punctuation, LexTokens,
    testing::Values(TokenCase{"a+=b", "a += b"}, TokenCase{"a + = b", "a + = b"},
                    TokenCase{"x::<T>=>y", "x ::< T >=> y"}, TokenCase{"#[a]", "# [ a ]"},
                    TokenCase{"$x?;@~^%|&", "$ x ?;@~^%|&"},
                    // A comment in between, or a lifetime or character after,
                    // keeps the punctuation alone.
                    TokenCase{"+/**/= +//c\n= -/// d\n", "+ = + = - # [ doc = <\" d\"> ]"},
                    TokenCase{"&'a &'b'", "& 'a & <'b'>"},
                    TokenCase{"-1 --2.5", "- <1> -- <2.5>"}));

// A closing quote decides between the two forms: `'a'` is a character literal and `'a` a lifetime.
// A suffix, as in `'x'suf`, stays in the literal's token.
INSTANTIATE_TEST_SUITE_P(
    Lifetimes, LexTokens,
    testing::Values(TokenCase{"'a 'static '_ 'r#a 'r#fn", "'a 'static '_ 'r#a 'r#fn"},
                    TokenCase{"<'a>", "< 'a >"},
                    TokenCase{"'a' '\\n' '\\'' '\"' '\\u{1F600}' '\xC3\xA9' 'x'suf",
                              "<'a'> <'\\n'> <'\\''> <'\"'> <'\\u{1F600}'> <'\xC3\xA9'> <'x'suf>"},
                    TokenCase{"b'a' b'\\xff' b'\\''", "<b'a'> <b'\\xff'> <b'\\''>"}));

// In `0x1e5` the `e` is a hex digit, not an exponent. `t.0.1` gives `0.1` as one float, so
// splitting it into two field accesses is not done here. In `(1.)` the dot stays with the number,
// as a closing bracket follows it.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LexTokens,
    testing::Values(TokenCase{"0 1u8 0x1F 0xffu8 0o7 0b1_0 1_000i32",
                              "<0> <1u8> <0x1F> <0xffu8> <0o7> <0b1_0> <1_000i32>"},
                    TokenCase{"1e10 1.5e-3f64 2E+5 1. 2.0 0x1e5",
                              "<1e10> <1.5e-3f64> <2E+5> <1.> <2.0> <0x1e5>"},
                    // The dot is left to the next token before a name, an underscore or
                    // another dot.
                    TokenCase{"1.foo 1..2 1._x 2.e5 t.0.1",
                              "<1> . foo <1> .. <2> <1> . _x <2> . e5 t . <0.1>"},
                    TokenCase{"(1.)", "( <1.> )"}));

// Literals keep their spelling: escapes, line continuations and CRLF come through undecoded. A raw
// string ends only at a quote followed by as many `#` as opened it, so `"#` inside `r##"a"#b"##`
// is content.
INSTANTIATE_TEST_SUITE_P(
    Strings, LexTokens,
    testing::Values(
        TokenCase{R"("a\"b\\" "" "x"suf)", R"(<"a\"b\\"> <""> <"x"suf>)"},
        TokenCase{"\"a\\\n   b\" \"\\u{10FFFF}\\x7f\\0\"",
                  "<\"a\\\n   b\"> <\"\\u{10FFFF}\\x7f\\0\">"},
        TokenCase{"\"multi\nline\r\n\"", "<\"multi\nline\r\n\">"},
        TokenCase{R"(r"a\" r#"a"b"# r##"a"#b"## r"")", R"(<r"a\"> <r#"a"b"#> <r##"a"#b"##> <r"">)"},
        TokenCase{R"(b"\xff\n" br"x" br#"a"b"# c"x\u{1F600}" cr"y" cr#"z"#)",
                  R"(<b"\xff\n"> <br"x"> <br#"a"b"#> <c"x\u{1F600}"> <cr"y"> <cr#"z"#>)"},
        // After a raw string, a lone `#` is punctuation again.
        TokenCase{R"(r#"x"## b)", R"(<r#"x"#> # b)"}));

// Closing brackets have no token of their own; the renderer places them from the group's `end`. A
// wrong `end` would therefore show up here as a misplaced bracket.
INSTANTIATE_TEST_SUITE_P(Groups, LexTokens,
                         testing::Values(TokenCase{"f(a, [b], {c})", "f ( a , [ b ] , { c } )"},
                                         TokenCase{"() [] {} (())", "() [] {} ( () )"},
                                         TokenCase{"{ a ( b [ c ] d ) e } f",
                                                   "{ a ( b [ c ] d ) e } f"}));

INSTANTIATE_TEST_SUITE_P(
    Comments, LexTokens,
    testing::Values(TokenCase{"a // b\nc /* d /* e */ f */ g", "a c g"},
                    TokenCase{"//// a\n/**/ /***/ /***x*/ /* /** */ */ //\n", ""},
                    TokenCase{"/// x\n", "# [ doc = <\" x\"> ]"},
                    TokenCase{"///", "# [ doc = <\"\"> ]"},
                    TokenCase{"/** x */", "# [ doc = <\" x \"> ]"},
                    TokenCase{"/**\n * a /* b */\n */", "# [ doc = <\"\\n * a /* b */\\n \"> ]"},
                    TokenCase{"//! x\n/*! y */", "# ! [ doc = <\" x\"> ] # ! [ doc = <\" y \"> ]"},
                    TokenCase{"/*!*/", "# ! [ doc = <\"\"> ]"},
                    // Text is escaped as the compiler escapes it, quotes included.
                    TokenCase{"/// it's \"q\" \\ \t\x01 \xC3\xA9",
                              "# [ doc = <\" it\\'s \\\"q\\\" \\\\ \\t\\u{1} \xC3\xA9\"> ]"},
                    TokenCase{"/// a\r\nb", "# [ doc = <\" a\"> ] b"},
                    TokenCase{"/** a\r\nb */", "# [ doc = <\" a\\nb \"> ]"}));

// A leading `#!` line is dropped unless the next thing after white space and plain comments, even
// on a later line, is `[`. A `[` further along, as in the second case, does not count. A byte
// order mark is removed first, so a `#!` line behind it is still recognised, but `#!` later in the
// text is ordinary punctuation.
INSTANTIATE_TEST_SUITE_P(FileStart, LexTokens,
                         testing::Values(TokenCase{"#!/usr/bin/env run\nfn", "fn"},
                                         TokenCase{"#!\xC3\xA9 [\nx", "x"},
                                         TokenCase{"#![allow(x)]", "#! [ allow ( x ) ]"},
                                         TokenCase{"#! // c\n /* d */ [x]", "#! [ x ]"},
                                         // A doc comment is not skipped in looking for the `[`.
                                         TokenCase{"#! /// c\n[x]", "[ x ]"},
                                         TokenCase{"\xEF\xBB\xBF"
                                                   "fn",
                                                   "fn"},
                                         TokenCase{"\xEF\xBB\xBF#!x\ny", "y"},
                                         TokenCase{"x #!y", "x #! y"}));

// The expected text pairs each token with the source it maps to, as `token@source`. A group's
// range runs through its closing bracket, so `( u8 )` is written `(@( u8 ) u8@u8 )`, with nothing
// after the final bracket.
struct RangeCase {
  std::string source;
  std::string spans;
  friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.source; }
};

class LexRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(LexRanges, MapTokensToSource) {
  const RangeCase& c = GetParam();
  const LexedSource lexed = test::lex_source(c.source);
  EXPECT_EQ(test::with_spans(copy_all(lexed.buffer), lexed, c.source), c.spans);
}

// The range of a `///` comment stops before the CR of a CRLF line end, and a literal's range
// includes its suffix, as in `r#"x"#q`.
INSTANTIATE_TEST_SUITE_P(
    All, LexRanges,
    testing::Values(
        RangeCase{"struct S ( u8 );", "struct@struct S@S (@( u8 ) u8@u8 ) ;@;"},
        RangeCase{"a+=1", "a@a +@+ =@= 1@1"},
        // Every token of a doc attribute carries the whole comment.
        RangeCase{"/// x\r\ny", "#@/// x [@/// x doc@/// x =@/// x \" x\"@/// x ] y@y"},
        RangeCase{"/*! a */",
                  "#@/*! a */ !@/*! a */ [@/*! a */ doc@/*! a */ =@/*! a */ \" a \"@/*! a */ ]"},
        // Both halves of a lifetime carry the whole lifetime.
        RangeCase{"&'ab", "&@& '@'ab ab@'ab"}, RangeCase{"r#\"x\"#q", "r#\"x\"#q@r#\"x\"#q"}));

// Offsets count bytes from the start of the source, not characters.
struct ErrorCase {
  std::string source;
  std::string message;
  std::uint32_t offset;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }
};

class LexErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(LexErrors, Reports) {
  const ErrorCase& c = GetParam();
  // Calls the lexer directly, because the result must be inspected as a variant holding either a
  // lexed source or an error.
  const auto result = lex(c.source);
  const LexError* error = std::get_if<LexError>(&result);
  // Stops the test here on unexpected success, when `get_if` returned null and the lines below
  // would dereference it.
  ASSERT_NE(error, nullptr) << "source: " << c.source;
  EXPECT_EQ(error->message, c.message) << "source: " << c.source;
  EXPECT_EQ(error->offset, c.offset) << "source: " << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Unterminated, LexErrors,
    testing::Values(ErrorCase{"x \"abc", "unterminated double quote string", 2},
                    ErrorCase{"\"abc\\\"", "unterminated double quote string", 0},
                    ErrorCase{"b\"a", "unterminated double quote byte string", 0},
                    ErrorCase{"c\"a", "unterminated C string", 0},
                    ErrorCase{"'\\n", "unterminated character literal", 0},
                    ErrorCase{"' ", "unterminated character literal", 0},
                    ErrorCase{"'", "unterminated character literal", 0},
                    ErrorCase{"b'a", "unterminated byte constant", 0},
                    ErrorCase{"a /* /* */", "unterminated block comment", 2},
                    ErrorCase{"/** x", "unterminated block doc-comment", 0},
                    ErrorCase{"r#\"abc\"", "unterminated raw string", 0},
                    ErrorCase{"br##\"abc\"#", "unterminated raw string", 0}));

// A bad closer is reported at itself, an unclosed bracket at its opener. For malformed raw strings
// the offset is that of the character found in place of `#` or a quote: 4 in `br##x`, or the
// source length when input ends, as in `r#`. Too many `#` symbols is reported at the literal's
// start instead.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, LexErrors,
    testing::Values(
        ErrorCase{"a (b", "unclosed delimiter", 2}, ErrorCase{"{ ( [] )", "unclosed delimiter", 0},
        ErrorCase{"a)", "unexpected closing delimiter: `)`", 1},
        ErrorCase{"() }", "unexpected closing delimiter: `}`", 3},
        ErrorCase{"(]", "mismatched closing delimiter: `]`", 1},
        ErrorCase{"r#1",
                  "found invalid character; only `#` is allowed in raw string delimitation: 1", 2},
        ErrorCase{"br##x",
                  "found invalid character; only `#` is allowed in raw string delimitation: x", 4},
        ErrorCase{"r#", "found invalid character; only `#` is allowed in raw string delimitation",
                  2},
        ErrorCase{"r" + std::string(256, '#') + "\"\"" + std::string(256, '#'),
                  "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, "
                  "but found 256",
                  0}));

// Control characters are spelled as escapes in the message, others as themselves. U+0301 may
// continue a name, as the identifier cases show, but not start one. `\xC0\x80` is an overlong
// encoding, which UTF-8 forbids. A CR counts as bare even when it is the last byte.
INSTANTIATE_TEST_SUITE_P(
    Characters, LexErrors,
    testing::Values(ErrorCase{"a ` b", "unknown start of token: `", 2},
                    ErrorCase{"\\", "unknown start of token: \\", 0},
                    ErrorCase{"\x01", "unknown start of token: \\u{1}", 0},
                    ErrorCase{"x \xE2\x82\xAC", "unknown start of token: \xE2\x82\xAC", 2},
                    ErrorCase{"x \xF0\x9F\x98\x80", "unknown start of token: \xF0\x9F\x98\x80", 2},
                    // Punctuation outside the blocks of symbols.
                    ErrorCase{"x \u037e", "unknown start of token: \u037e", 2},
                    ErrorCase{"\u0301e", "unknown start of token: \u0301", 0},
                    ErrorCase{"ok \xFF", "source text is not valid UTF-8", 3},
                    ErrorCase{"\xC0\x80", "source text is not valid UTF-8", 0},
                    ErrorCase{"/// a\rb", "bare CR not allowed in doc-comment", 5},
                    ErrorCase{"/// a\r", "bare CR not allowed in doc-comment", 5},
                    ErrorCase{"/** a\r */", "bare CR not allowed in block doc-comment", 5},
                    ErrorCase{"r#_", "`_` cannot be a raw identifier", 0},
                    ErrorCase{"r#crate", "`crate` cannot be a raw identifier", 0}));

// Where the error points depends on its kind. A wrong character is reported at itself: 4 for the
// `2` in `0b102`, 3 for the `g` in `"\xg1"`. An escape wrong as a whole is reported at its
// backslash, so a `b` or `c` prefix moves it by one. A number lacking digits is reported at its
// start; underscores do not count as digits, as `0b_u8` shows.
INSTANTIATE_TEST_SUITE_P(
    Literals, LexErrors,
    testing::Values(
        ErrorCase{"'ab'", "character literal may only contain one codepoint", 1},
        ErrorCase{"''", "empty character literal", 1},
        ErrorCase{"'\t'", "character constant must be escaped: `\\t`", 1},
        ErrorCase{"b'ab'", "byte literal may only contain one byte", 2},
        ErrorCase{"b'\xC3\xA9'", "non-ASCII character in byte literal", 2},
        ErrorCase{"'1a", "lifetimes cannot start with a number", 0},
        ErrorCase{"0x", "no valid digits found for number", 0},
        ErrorCase{"0b_u8", "no valid digits found for number", 0},
        ErrorCase{"1e", "expected at least one digit in exponent", 0},
        ErrorCase{"1.0e+x", "expected at least one digit in exponent", 0},
        ErrorCase{"0b102", "invalid digit for a base 2 literal", 4},
        ErrorCase{"0o78", "invalid digit for a base 8 literal", 3},
        ErrorCase{"0x1.5", "hexadecimal float literal is not supported", 0},
        ErrorCase{"0b1e5", "binary float literal is not supported", 0},
        ErrorCase{R"("\q")", "unknown character escape: `q`", 2},
        ErrorCase{R"("\x8")", "numeric character escape is too short", 1},
        ErrorCase{R"("\xg1")", "invalid character in numeric character escape: `g`", 3},
        ErrorCase{R"("\x80")", "out of range hex escape", 1},
        ErrorCase{R"("\u41")", "incorrect unicode escape sequence", 1},
        ErrorCase{R"("\u{}")", "empty unicode escape", 1},
        ErrorCase{R"("\u{1234567}")", "overlong unicode escape", 1},
        ErrorCase{R"("\u{D800}")", "invalid unicode character escape", 1},
        ErrorCase{R"("\u{110000}")", "invalid unicode character escape", 1},
        ErrorCase{R"("\u{12")", "unterminated unicode escape", 1},
        ErrorCase{R"(b"\u{41}")", "unicode escape in byte string", 2},
        ErrorCase{"b\"\xC3\xA9\"", "non-ASCII character in byte string literal", 2},
        ErrorCase{"br\"\xC3\xA9\"", "non-ASCII character in raw byte string literal", 3},
        ErrorCase{R"(c"a\0")", "null characters in C string literals are not supported", 3},
        ErrorCase{R"(c"\u{0}")", "null characters in C string literals are not supported", 2},
        ErrorCase{"\"a\rb\"", "bare CR not allowed in string, use \\r instead", 2},
        ErrorCase{"r\"a\rb\"", "bare CR not allowed in raw string", 3}));

// A lexer or clean-up that recursed once per bracket could exhaust the stack at this depth.
TEST(Lex, DeepNestingNeedsNoStack) {
  constexpr int kDepth = 200000;
  const std::string source = std::string(kDepth, '(') + "x" + std::string(kDepth, ')');
  const LexedSource lexed = test::lex_source(source);
  // The 200000 openers and `x` make 200001 tokens, as closers add none.
  ASSERT_EQ(lexed.buffer.size(), static_cast<std::uint32_t>(kDepth + 1));
  EXPECT_EQ(lexed.buffer.tokens[0].end, static_cast<std::uint32_t>(kDepth + 1));
  // The innermost group ends at the same index as the outermost, since no token follows `x`. The
  // source ranges do differ: the outermost one reaches the last closing bracket.
  EXPECT_EQ(lexed.buffer.tokens[kDepth - 1].end, static_cast<std::uint32_t>(kDepth + 1));
  EXPECT_EQ(lexed.ranges[0].end, source.size());

  const auto unclosed = lex(std::string(kDepth, '['));
  ASSERT_TRUE(std::holds_alternative<LexError>(unclosed));
  // With several brackets open, the last one opened is reported, here the final byte of the
  // source.
  EXPECT_EQ(std::get<LexError>(unclosed).offset, static_cast<std::uint32_t>(kDepth - 1));
}

TEST(Lex, DocTextIsAppendedAfterTheSource) {
  // Tokens of the source point into a copy of it; the text of doc
  // attributes lives after it, so no source token moves.
  const std::string source = "a /// b\nc";
  const LexedSource lexed = test::lex_source(source);
  // One token for `a`, five for the doc attribute (`#`, the group, `doc`, `=` and the string) and
  // one for `c`.
  ASSERT_EQ(lexed.buffer.size(), 7u);
  EXPECT_EQ(lexed.buffer.text.substr(0, source.size()), source);
  // `c` is at byte 8 of the source, and stays there although the comment before it became five
  // tokens.
  EXPECT_EQ(lexed.buffer.tokens[6].text_begin, 8u);
  EXPECT_EQ(lexed.buffer.text_of(5), "\" b\"");
}

// Lexing past an error starts again at the next line that begins with a
// token closing nothing: not at a broken item's own closing brace or
// bracket, which would only fail again and spend a restart. A restart
// after an attribute's line marks its item as having lost its head.
TEST(Lex, ResynchronisesAtTheNextItemLine) {
  // In the first case the line `}` is passed over and lexing resumes at `struct`. In the second,
  // `)]`, the blank line and the indented line are all passed over before `fn`. In the third, the
  // error is inside an attribute, so the `struct` part is marked headless.
  const struct {
    const char* source;
    const char* starts;  // the first token of each part, if any
    bool headless;       // the second part's mark
  } cases[] = {
      {"mod m {\n    x \xE2\x82\xAC y\n}\nstruct After;\n", "mod|struct", false},
      {"struct A([u8; 4 \xE2\x82\xAC 2]\n)]\n\n  indented;\nfn b() {}\n", "struct|fn", false},
      {"#[doc = 1 \xE2\x82\xAC 2]\nstruct A;\n", "#|struct", true},
  };
  for (const auto& c : cases) {
    std::string starts;
    bool headless = false;
    int parts = 0;
    const std::string_view source = c.source;
    // The callback runs once per lexed part, in source order, while the return value is the first
    // error met.
    std::optional<LexError> first = lex_resynchronising(source, [&](const LexedPart& part) {
      const LexedSource& lexed = part.lexed;
      std::string first_token = "(none)";
      if (!lexed.ranges.empty()) {
        // Ranges of later parts also count from the start of the whole source, which is why they
        // can be cut from `source` directly.
        const ByteRange r = lexed.ranges.front();
        first_token = std::string(source.substr(r.begin, r.end - r.begin));
      }
      starts += (starts.empty() ? "" : "|") + first_token;
      // Only the second part's mark is kept, as each case expects exactly two parts; a different
      // number would already fail the comparison of `starts`.
      if (parts++ == 1) headless = part.headless;
    });
    // Resuming must not hide the failure: the error is still returned even though later parts were
    // lexed.
    ASSERT_TRUE(first.has_value()) << c.source;
    EXPECT_EQ(starts, c.starts) << c.source;
    EXPECT_EQ(headless, c.headless) << c.source;
  }
}

}  // namespace
}  // namespace qm
