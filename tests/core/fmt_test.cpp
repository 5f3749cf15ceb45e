#include "fmt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "attr.hpp"

namespace qm {
namespace {

constexpr Span kLiteralSpan = 7;
constexpr std::uint32_t kInputLiteral = 7;

// The argument names in order, each checked to follow an alone `,` and to be
// raw exactly when written `r#`, and every token checked to carry the
// literal's span.
std::string argument_names(const TokenStream& args) {
  std::string names;
  for (std::uint32_t i = 0; i < args.tokens.size(); ++i) {
    const Token& t = args.tokens[i];
    EXPECT_EQ(t.span, kLiteralSpan) << "token " << i;
    if (i % 2 == 0) {
      EXPECT_EQ(t.kind, TokenKind::Punct);
      EXPECT_EQ(args.text_of(i), ",");
      EXPECT_EQ(t.spacing(), Spacing::Alone);
    } else {
      EXPECT_EQ(t.kind, TokenKind::Ident);
      const std::string_view name(args.text_of(i));
      EXPECT_EQ(t.flag & ~kNumberedArgument, name.substr(0, 2) == "r#" ? kRawIdent : 0) << name;
      if (!names.empty()) names += ' ';
      names += name;
    }
  }
  EXPECT_EQ(args.tokens.size() % 2, 0u);
  return names;
}

struct ShorthandCase {
  std::string message;
  // Empty `rewritten` with `gives_up` means the record is left as it was.
  bool gives_up;
  std::string rewritten;
  std::string names;
};

TEST(ExpandShorthand, RewritesNamedAndNumberedPlaceholders) {
  const ShorthandCase cases[] = {
      {"{x}", false, "{}", "x"},
      {"{0}", false, "{}", "_0"},
      {"{x:?}", false, "{:?}", "x"},
      {"{0:?}", false, "{:?}", "_0"},
      {"{a} and {1:>4}", false, "{} and {:>4}", "a _1"},
      {"{x} {x}", false, "{} {}", "x x"},
      {"a {{b}} c", false, "a {{b}} c", ""},
      {"{{{x}}}", false, "{{{}}}", "x"},
      {"{{x}}", false, "{{x}}", ""},
      {"{007}", false, "{}", "_007"},
      {"{01}", false, "{}", "_01"},
      {"{x1_y}", false, "{}", "x1_y"},
      {"{_0} {_}", false, "{} {}", "_0 _"},
      {"{x.y}", false, "{.y}", "x"},
      {"{0abc}", false, "{abc}", "_0"},
      {"{a\u00e9}", false, "{}", "a\u00e9"},
      {"{\u00e9}", false, "{}", "\u00e9"},
      {"Hallo {n\u00e4me}", false, "Hallo {}", "n\u00e4me"},
      {"no braces", false, "no braces", ""},
      {"", false, "", ""},
      {"} and }}", false, "} and }}", ""},
      {"{r#type} {r#_0:?} {r}", false, "{} {:?} {}", "r#type r#_0 r"},
      {"{r#type.x}", false, "{.x}", "r#type"},
      {"{}", true, "", ""},
      {"{:?}", true, "", ""},
      {"{ x }", true, "", ""},
      {"{\u00b7x}", true, "", ""},
      {"x {y} {}", true, "", ""},
      {"{x} {}", true, "", ""},
      {"tail {", true, "", ""},
      {"tail {x", true, "", ""},
      {"tail {0", true, "", ""},
      // A raw name needs a name after `#` that the compiler would make raw.
      {"{r#}", true, "", ""},
      {"{r#1}", true, "", ""},
      {"{r# x}", true, "", ""},
      {"{r#_}", true, "", ""},
      {"{r#self}", true, "", ""},
      {"{r#Self}", true, "", ""},
      {"{r#super}", true, "", ""},
      {"{r#crate}", true, "", ""},
      {"{r#selfish} {r#}", true, "", ""},
      {"tail {r#", true, "", ""},
      {"tail {r#type", true, "", ""},
  };
  for (const auto& c : cases) {
    Display record;
    record.format_literal = FormatLiteral{kInputLiteral, Str(c.message), kLiteralSpan};
    record.expand_shorthand();
    if (c.gives_up) {
      EXPECT_EQ(record.format_literal.input_token, kInputLiteral) << c.message;
      EXPECT_EQ(record.format_literal.value, c.message);
      EXPECT_TRUE(record.arguments.empty()) << c.message;
    } else {
      // Rebuilt even when the text is unchanged, so a raw or escaped input
      // literal comes back as an ordinary one.
      EXPECT_EQ(record.format_literal.input_token, kNoIndex) << c.message;
      EXPECT_EQ(record.format_literal.value, c.rewritten) << c.message;
      EXPECT_EQ(argument_names(record.arguments), c.names) << c.message;
    }
    EXPECT_EQ(record.format_literal.span, kLiteralSpan) << c.message;
  }
}

TEST(ExpandShorthand, GivingUpLeavesTheArgumentsAsTheyWere) {
  // The names taken before the fault are dropped, and what the record held
  // stays.
  Display record;
  record.format_literal = FormatLiteral{kNoIndex, "{a} {}", kLiteralSpan};
  record.arguments.tokens.push_back(Token{TokenKind::Punct, 0, 0, 0, kLiteralSpan, 1});
  record.expand_shorthand();
  EXPECT_EQ(record.format_literal.value, "{a} {}");
  EXPECT_EQ(record.arguments.tokens.size(), 1u);
}

// `{0}` and a field named `_0` stay apart until the fields are known.
TEST(ExpandShorthand, MarksTheArgumentsOfNumberedPlaceholders) {
  Display record;
  record.format_literal = FormatLiteral{kInputLiteral, Str("{0} {_0} {007}"), kLiteralSpan};
  record.expand_shorthand();
  const TokenStream& args = record.arguments;
  ASSERT_EQ(args.tokens.size(), 6u);
  EXPECT_EQ(args.tokens[1].flag, kNumberedArgument);
  EXPECT_EQ(args.tokens[3].flag, 0);
  EXPECT_EQ(args.tokens[5].flag, kNumberedArgument);
}

struct ScanCase {
  std::string text;
  std::string name;
  std::string rest;
};

TEST(Scanners, TakeTheLongestRun) {
  const ScanCase idents[] = {
      {"x}", "x", "}"},
      {"_a1_B2:?}", "_a1_B2", ":?}"},
      // Names are Rust identifiers: XID_Continue, not only ASCII, and never
      // cut inside a character.
      {"a\u00e9}", "a\u00e9", "}"},
      {"n\u00e4me:?}", "n\u00e4me", ":?}"},
      {"\u03bb\u0301x}", "\u03bb\u0301x", "}"},
      {"a\u00b7b}", "a\u00b7b", "}"},
      {"a\u2014b}", "a", "\u2014b}"},
      {"x\U0001F600}", "x", "\U0001F600}"},
      {"abc", "abc", ""},
      {"x.y", "x", ".y"},
  };
  for (const auto& c : idents) {
    StrView cursor = c.text;
    EXPECT_EQ(take_ident(cursor), c.name) << c.text;
    EXPECT_EQ(cursor, c.rest) << c.text;
  }
  const ScanCase ints[] = {
      {"0}", "_0", "}"},
      {"007:x}", "_007", ":x}"},
      {"12345678901234567890123}", "_12345678901234567890123", "}"},
      {"1abc", "_1", "abc"},
      {"42", "_42", ""},
  };
  for (const auto& c : ints) {
    StrView cursor = c.text;
    EXPECT_EQ(take_int(cursor), c.name) << c.text;
    EXPECT_EQ(cursor, c.rest) << c.text;
  }
}

}  // namespace
}  // namespace qm
