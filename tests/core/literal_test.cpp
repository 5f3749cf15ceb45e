#include "syntax/literal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm {
namespace {

// The value as the standard library holds it, for comparing and printing.
std::optional<std::string> value_of(StrView source) {
  const Optional<Str> value = string_literal_value(source);
  // Keeps a refused literal apart from an empty one: `\"\"` has the value \"\", while an empty
  // source has none.
  if (!value) return std::nullopt;
  return std::string(*value);
}

struct ValueCase {
  std::string source;
  std::optional<std::string> value;
};

TEST(StringLiteralValue, DecodesAsTheCompilerDoes) {
  using namespace std::string_literals;
  const ValueCase cases[] = {
      {R"("")", ""},
      {R"("plain text")", "plain text"},
      {R"("a\nb\rc\td\\e\'f\"g")", "a\nb\rc\td\\e'f\"g"},
      {R"("nul\0byte")", "nul\0byte"s},
      {R"("\x41\x7f\x00")", "A\x7f\0"s},
      {R"("\x80")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\xg0")", std::nullopt},
      {R"("\u{41}\u{e9}\u{20AC}\u{1F600}")", "A\u00e9\u20ac\U0001F600"},
      {R"("\u{10_FFFF}")", "\U0010FFFF"},
      {R"("\u{0000_41}")", "A"},
      {R"("\u{0000041}")", std::nullopt},
      {R"("\u{110000}")", std::nullopt},
      {R"("\u{D800}")", std::nullopt},
      {R"("\u{}")", std::nullopt},
      {R"("\u{_41}")", std::nullopt},
      {R"("\u{41")", std::nullopt},
      {R"("\u41")", std::nullopt},
      {R"("\u{4g}")", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("trailing\")", std::nullopt},
      // A backslash before a line break skips ASCII white space only.
      {"\"a\\\n   \t\n  b\"", "ab"},
      {"\"a\\\n\u00a0b\"", "a\u00a0b"},
      {"\"a\\\r\n  b\"", "ab"},
      {"\"line\r\nbreak\"", "line\nbreak"},
      {"\"bare\rcr\"", std::nullopt},
      {"\"caf\u00e9 \u2603\"", "caf\u00e9 \u2603"},
      {R"(r"raw \n {x}")", "raw \\n {x}"},
      {R"(r#"has "quotes""#)", "has \"quotes\""},
      {R"(r##"a "# b"##)", "a \"# b"},
      {"r\"crlf\r\nin raw\"", "crlf\nin raw"},
      {R"(r#"unterminated")", std::nullopt},
      {R"(r#"extra hash"##)", std::nullopt},
      {"r" + std::string(255, '#') + "\"x\"" + std::string(255, '#'), "x"},
      {"r" + std::string(256, '#') + "\"x\"" + std::string(256, '#'), std::nullopt},
      {R"(r"x)", std::nullopt},
      {"r", std::nullopt},
      // A suffix makes it something other than a plain string literal.
      {R"("abc"suffix)", std::nullopt},
      {R"(r"abc"suffix)", std::nullopt},
      {R"("a" "b")", std::nullopt},
      {R"(b"bytes")", std::nullopt},
      {R"(br"bytes")", std::nullopt},
      {R"(c"cstr")", std::nullopt},
      {R"(cr"cstr")", std::nullopt},
      {R"('c')", std::nullopt},
      {"42", std::nullopt},
      {"1.5f32", std::nullopt},
      {"", std::nullopt},
      {"\"", std::nullopt},
      {"\"\xff\"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_of(c.source), c.value) << c.source;
  }
}

TEST(StringLiteralSource, RoundTripsEveryValue) {
  using namespace std::string_literals;
  // The last value is a backslash followed by a line break and spaces. Written without escaping
  // the backslash, it would be read as a line continuation and lose them.
  const std::string values[] = {
      "",           "plain",        "quote \" and backslash \\",
      "\n\r\t\0"s,  "\x01\x1f\x7f", "{x} \u00e9 \U0001F600",
      "\\\n  kept",
  };
  for (const auto& v : values) {
    const std::string source(string_literal_source(v));
    // Any spelling of the literal will do, as long as it decodes to the same value.
    EXPECT_EQ(value_of(source), v) << source;
  }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Characters that show nothing, or turn the text around them, are written
// as escapes, so that the compiler's lints against them in literals never
// fire on a literal the derive wrote; their neighbours stay as they are.
TEST(StringLiteralSource, SpellsHiddenCharactersAsEscapes) {
  struct Case {
    const char* value;
    const char* source;
  };
  const Case cases[] = {
      // The nine that change the direction of text, both of their runs.
      {"a \u202A\u202B\u202C\u202D\u202E b", R"("a \u{202a}\u{202b}\u{202c}\u{202d}\u{202e} b")"},
      {"\u2066\u2067\u2068\u2069", R"("\u{2066}\u{2067}\u{2068}\u{2069}")"},
      // Their neighbours are no such characters.
      {"\u2029\u202F\u2065\u206A\u200F", "\"\u2029\u202F\u2065\u206A\u200F\""},
      // C1 controls, at both ends of the block, and printable neighbours.
      {"\u0080\u009F", R"("\u{80}\u{9f}")"},
      {"\u00A0\u00E9~", "\"\u00A0\u00E9~\""},
      // C0 controls without a shorter escape, and those with one.
      {"\x01\x1b\x7f\t\n", R"("\u{1}\u{1b}\u{7f}\t\n")"},
  };
  for (const Case& c : cases) {
    const std::string source(string_literal_source(c.value));
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(value_of(source), std::optional<std::string>(c.value)) << source;
  }
  // A sequence cut off at the end of the value reads no byte past it.
  EXPECT_EQ(std::string(string_literal_source(StrView("x\xE2\x80", 3))), "\"x\xE2\x80\"");
  EXPECT_EQ(std::string(string_literal_source(StrView("x\xC2", 2))), "\"x\xC2\"");
}

}  // namespace
}  // namespace qm
