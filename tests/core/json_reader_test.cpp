// Reading cargo's JSON lines: every value form, escapes that rustc writes
// (`\u00f6`, surrogate pairs), what is refused and where, and lines
// written back as they were read.
#include "input/json_reader.hpp"
#include "rendering/json_writer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "message_merge.hpp"

namespace qm::tools {
namespace {

TEST(JsonReader, ReadsAndWritesBackEveryForm) {
  // The input, and what write_json makes of it.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"false", "false"},
      {"-12.5e+3", "-12.5e+3"},
      {"0", "0"},
      {R"("a\"b\\c\/d\n")", R"("a\"b\\c/d\n")"},
      {R"("gr\u00f6\u00DFe")",
       "\"gr\xC3\xB6\xC3\x9F"
       "e\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\ud83d x")", "\"\xEF\xBF\xBD x\""},
      // A high half before an escape that is no low half: both characters.
      {R"("\ud83d\u0041")",
       "\"\xEF\xBF\xBD"
       "A\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"({"b":1, "a":[1,{"c":null}], "b":2})", R"({"b":1,"a":[1,{"c":null}],"b":2})"},
  };
  for (const auto& c : cases) {
    std::string error;
    std::optional<JsonValue> v = read_json(c.in, &error);
    ASSERT_TRUE(v) << c.in << ": " << error;
    EXPECT_EQ(write_json(*v), c.out) << c.in;
  }
}

TEST(JsonReader, RefusesWhatIsNoJsonSayingWhere) {
  const struct {
    std::string in;
    const char* error;
  } cases[] = {
      {"", "expected a value at byte 0"},
      {"{\"a\" 1}", "expected `:` at byte 5"},
      {"[1,]", "expected a value at byte 3"},
      {"[1 2]", "expected `,` or `]` at byte 4"},
      {"\"abc", "unterminated string at byte 4"},
      {"\"a\x01\"", "control character in a string at byte 2"},
      {"\"\\x\"", "unknown escape at byte 3"},
      {"01", "unexpected text after the value at byte 1"},
      {"1.", "expected a digit at byte 2"},
      {"nul", "expected a value at byte 0"},
      {"Compiling foo", "expected a value at byte 0"},
      {std::string(kMaxJsonDepth + 2, '['), "nested too deeply at byte 257"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(read_json(c.in, &error)) << c.in;
    EXPECT_EQ(error, c.error) << c.in;
  }
  // As deep as allowed is read.
  std::string deep = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(read_json(deep));
}

TEST(JsonReader, FindsMembersAndNumbers) {
  std::optional<JsonValue> v = read_json(R"({"n":42,"f":1.5,"s":"x","big":123456789012345678901})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->find("n")->index(), 42u);
  EXPECT_EQ(v->find("f")->index(7), 7u);
  EXPECT_EQ(v->find("big")->index(7), 7u);
  EXPECT_EQ(v->find("s")->str(), "x");
  EXPECT_EQ(v->find("n")->str(), "");
  EXPECT_EQ(v->find("missing"), nullptr);
  EXPECT_EQ(v->find("s")->find("x"), nullptr);
}

}  // namespace
}  // namespace qm::tools
