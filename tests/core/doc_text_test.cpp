#include "doc_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(DocPiece, TrimsEachLineAndTheDecoration) {
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {" Hello ", "Hello"},
      {"", ""},
      {" \t ", ""},
      {"\n * a\n *\n * b\n ", "a\n\nb"},
      {" a\r\n b\r\n", "a\nb"},
      // A lone CR is white space, not a line break.
      {"a\rb", "a\rb"},
      {"** x *", "x *"},
      // Unicode's White_Space, several bytes long at either end...
      {"\u3000\u00a0x\u2003\u0085", "x"},
      // ...but not the marks that only separate tokens in source text.
      {"\u200ex\u200f", "\u200ex\u200f"},
      {"\u200bx", "\u200bx"},
      // Bytes that are no UTF-8 are kept, and never stepped over.
      {"\xff x \xc3", "\xff x \xc3"},
      {" \x80\u3000", "\x80"},
      {"\xe3\x80 ", "\xe3\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(doc_piece(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace qm
