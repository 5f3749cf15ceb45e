// Manifests read as cargo reads them: the forms it takes, the faults it
// refuses with its words and at its place, and the depth where it stops.
#include "input/toml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::tools {
namespace {

// One key whose value is nested `depth` times: nested(2, "[", "]") gives `x = [[1]]` and a line
// break. The value starts at offset 4, which the offsets computed below rely on.
std::string nested(std::size_t depth, const char* open, const char* close) {
  std::string out = "x = ";
  for (std::size_t k = 0; k < depth; ++k) out += open;
  out += "1";
  for (std::size_t k = 0; k < depth; ++k) out += close;
  return out + "\n";
}

// The offset of the n-th `[` or `{` of a text, counting from 1.
std::size_t nth_opening(const std::string& text, std::size_t n) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    // The count goes down only on an opening character, since `&&` skips the decrement otherwise.
    // In `x = [[1]]` the second opening is at offset 5.
    if ((text[k] == '[' || text[k] == '{') && --n == 0) return k;
  }
  // The text's size stands for "fewer than n openings", an offset that no bracket can have.
  return text.size();
}

// Only acceptance is checked here, not the values read; a refusal prints the text along with the
// reader's message.
TEST(TomlTest, ReadsEveryFormThatCargoTakes) {
  const char* const accepted[] = {
      "",
      "\xEF\xBB\xBF# a byte order mark, then a comment\r\n",
      "[package]\nname = \"n\" # trailing\n\n  [ lib . 'x' ]  # spaced\n",
      "a.\"b c\".'d' = 1\na.\"b c\".e = 2\n",
      "x = { a = 1, b = [1, 2,], c = { d = 'e' } }\n",
      // Newlines, comments and a trailing comma in an inline table.
      "x = {\n  a = 1, # one\n  b = 2,\n}\n",
      "x = [\n  1, # one\n\n  \"two\",\n  [3], {a = 4},\n]\n",
      "x = \"\\b\\t\\n\\f\\r\\e\\\"\\\\\\x41\\u00e9\\U0001F600\"\n",
      "x = \"\"\"\nline \\\n   joined\"\"\"\ny = '''a''''\nz = \"\"\"two \"\" quotes\"\"\"\"\"\n",
      "x = +1\ny = -0\nz = 1_000\nw = 0xDEAD_beef\nv = 0o17\nu = 0b101\n",
      "x = 1.5\ny = -1e-5\nz = 6.626e-34\nw = inf\nv = -nan\nu = 1_0.0_1E+1_0\n",
      "x = true\ny = false\n",
      "a = 1979-05-27T07:32:00Z\nb = 1979-05-27 07:32:00.999+01:00\nc = 1979-05-27t07:32z\n"
      "d = 1979-05-27\ne = 07:32\nf = 07:32:00.5\ng = 1979-05-27 # then a comment\n",
      "x = 9223372036854775807\ny = -9223372036854775808\n",
      "[[bin]]\nname = \"a\"\n[[bin]]\nname = \"b\"\n[bin.x]\n",
      "[a.b.c]\n[a]\nd = 1\n[a.b]\n",
      "x = \"\xC3\xA9\" # \xE2\x9C\x93\n",
  };
  for (const char* text : accepted) {
    TomlError error;
    EXPECT_TRUE(read_toml(text, error).has_value()) << text << "\n" << error.message;
  }
}

TEST(TomlTest, RefusesWhatCargoRefusesWhereItDoes) {
  struct Case {
    const char* text;
    // A byte offset from 0, not a line or column.
    std::size_t at;
    const char* message;
  };
  // The offset is where reading had to stop, not where the faulty item began: in the first text
  // the string opens at 7, but the fault is the line break at 9. A duplicate key is blamed at its
  // second definition, so `x = 1` followed by `x = 2` gives 6.
  const Case cases[] = {
      {"name = \"n\nv = 1\n", 9, "invalid basic string, expected `\"`"},
      {"v =\n", 3, "string values must be quoted, expected literal string"},
      {"x = nope\n", 4, "string values must be quoted, expected literal string"},
      {"n = \"n\" x\n", 8, "unexpected key or value, expected newline, `#`"},
      {"[package\n", 8, "unclosed table, expected `]`"},
      {"[[bin]\n", 6, "unclosed array table, expected `]`"},
      {"n = \"a\\qb\"\n", 7,
       "missing escaped value, expected `b`, `e`, `f`, `n`, `r`, `\\`, `\"`, `x`, `u`, `U`"},
      {"x = [1, 2\n", 9, "unclosed array, expected `]`"},
      {"x = {a = 1\n", 10, "unclosed inline table, expected `}`"},
      {"foo\n", 3, "key with no value, expected `=`"},
      {"= 1\n", 0, "unquoted keys cannot be empty, expected letters, numbers, `-`, `_`"},
      {"x = 01\n", 4, "unexpected leading zero, expected nothing"},
      {"x = [1,,2]\n", 7, "extra comma in array, expected value"},
      {"x = \"a\\u12\"\n", 10, "too few unicode value digits, expected unicode hexadecimal value"},
      {"x = \"\\uD800\"\n", 7, "invalid unicode value, expected unicode scalar value"},
      {"x = 1 # c\x01\n", 9, "invalid comment character, expected printable characters"},
      {"x = \"a\x1B[31m\"\n", 6,
       "invalid basic string, expected non-double-quote visible characters, `\\`"},
      {"x = 1.\n", 6, "invalid fraction, expected digits"},
      {"x = true1\n", 4, "invalid boolean, expected `true`"},
      {"x = 1979-13-27\n", 9, "invalid date, expected month between 01 and 12"},
      {"x = 1979-05-27T\n", 15, "invalid time, expected hour"},
      {"x = 9223372036854775808\n", 4, "integer number too large to fit in i64"},
      {"x = 1\ry = 2\n", 5, "unexpected key or value, expected newline, `#`"},
      {"x = '''open\n", 12, "invalid multiline literal string, expected `'''`"},
      {"x = \"\xFF\"\n", 5, "invalid UTF-8"},
      // A key is defined once: as a value, a table or an array of tables.
      {"x = 1\nx = 2\n", 6, "duplicate key"},
      {"a.b = 1\na = 2\n", 8, "duplicate key"},
      {"[[a]]\n[a]\n", 7, "duplicate key"},
      {"[a]\nb.c = 1\n[a.b]\n", 15, "duplicate key"},
      {"[a.b]\n[a]\nb.c = 1\n", 10, "duplicate key"},
      {"x = {a = 1}\nx.b = 2\n", 12, "duplicate key"},
      {"x = {a = 1, a = 2}\n", 12, "duplicate key"},
      {"[package]\n[package]\n", 11, "duplicate key"},
  };
  for (const Case& c : cases) {
    TomlError error;
    EXPECT_FALSE(read_toml(c.text, error).has_value()) << c.text;
    // Offset and message are both compared, since a fault found for the wrong reason could still
    // be refused.
    EXPECT_EQ(error.begin, c.at) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

// cargo reads 80 levels of arrays and inline tables, and refuses the 81st
// at its opening bracket.
TEST(TomlTest, StopsAtCargosDepthAndNoDeeper) {
  // Arrays alone, inline tables alone, and the two in turn, to show that both count towards one
  // shared depth.
  const std::pair<const char*, const char*> shapes[] = {{"[", "]"}, {"{a=", "}"}, {"[{a=", "}]"}};
  for (const auto& [open, close] : shapes) {
    // The mixed shape opens an array and a table with each repetition, so half as many repetitions
    // reach the same depth: 40 of them make 80 levels.
    const std::size_t levels = std::string(open) == "[{a=" ? 2 : 1;
    TomlError error;
    const std::string deepest = nested(kTomlDepthLimit / levels, open, close);
    EXPECT_TRUE(read_toml(deepest, error).has_value()) << open << ": " << error.message;
    // Cuts off the leading `x = ` (4 bytes) and the final line break, then wraps the value in one
    // more array. From `x = [[1]]` this makes `x = [[[1]]]`, so the text is exactly one level over
    // the limit.
    const std::string deeper = "x = [" + deepest.substr(4, deepest.size() - 5) + "]\n";
    EXPECT_FALSE(read_toml(deeper, error).has_value()) << open;
    EXPECT_EQ(error.message, "cannot recurse further; max recursion depth met");
    // The extra array is the outermost, so the bracket that goes over the limit is the innermost
    // one, found by counting openings from the left.
    EXPECT_EQ(error.begin, nth_opening(deeper, kTomlDepthLimit + 1)) << open;
  }
  // Far deeper than any stack would take, recursing all the way down.
  TomlError error;
  EXPECT_FALSE(read_toml(nested(40000, "{a=", "}"), error).has_value());
  // Each level takes the three bytes `{a=` after the first four bytes of the line. With a limit of
  // 80, the first refused brace is at 4 + 3 * 80 = 244.
  EXPECT_EQ(error.begin, 4 + 3 * kTomlDepthLimit);
}

TEST(TomlTest, KeepsEachKeysStringsUnderItsTable) {
  TomlError error;
  std::optional<TomlDocument> doc = read_toml(
      "top = 'a'\n[workspace]\nmembers = [\"x\\ty\", 'z', [\"nested\"], {k = 'v'}]\n"
      "[package]\nversion.workspace = true\nedition = { workspace = true, x = { y = 1 } }\n",
      error);
  ASSERT_TRUE(doc.has_value()) << error.message;
  // One entry per key that ends in a value: `top`, `members`, `version.workspace`, and two from
  // the inline table of `edition`. The tables themselves add none.
  ASSERT_EQ(doc->entries.size(), 5U);
  EXPECT_EQ(doc->entries[0].key, "top");
  EXPECT_EQ(doc->entries[1].table, "workspace");
  // The reader decodes the `\t` escape to a tab. Strings inside a nested array or an inline table
  // are not among the key's own, so `nested` and `v` are missing.
  EXPECT_EQ(doc->entries[1].values, (std::vector<std::string>{"x\ty", "z"}));
  EXPECT_EQ(doc->entries[2].key, "version.workspace");
  // A value that is no string is kept as its source text.
  EXPECT_EQ(doc->entries[2].values, (std::vector<std::string>{"true"}));
  // An inline table is flattened into dotted keys, so this entry has the same form as the dotted
  // `version.workspace` above, and a user of the document needs only one lookup for both.
  EXPECT_EQ(doc->entries[3].key, "edition.workspace");
  EXPECT_EQ(doc->entries[4].key, "edition.x.y");
  // Headers only, in source order; the inline tables are not listed.
  EXPECT_EQ(doc->tables, (std::vector<std::string>{"workspace", "package"}));
}

}  // namespace
}  // namespace qm::tools
