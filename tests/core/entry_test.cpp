// The C entry as the host adapter sees it: records in, tokens or an abort
// message out, whatever happens inside.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lib.h"
#include "lib.hpp"
#include "run_derive.hpp"
#include "support.hpp"
#include "syntax/abort.hpp"

namespace qm {
namespace {

struct Answer {
  bool aborted = false;
  std::string message;
  std::size_t tokens = 0;
};

Answer take(QmOutput* out) {
  Answer a;
  a.aborted = out->abort_message != nullptr;
  if (a.aborted) a.message.assign(out->abort_message, out->abort_len);
  a.tokens = out->len;
  qm_output_free(out);
  return a;
}

Answer derive_records(const TokenBuffer& input) {
  std::vector<QmRecord> records(input.size());
  for (std::uint32_t i = 0; i < input.size(); ++i) {
    const Token& t = input.tokens[i];
    records[i] =
        QmRecord{static_cast<std::uint8_t>(t.kind), t.flag, t.text_begin, t.text_len, 0, t.end};
  }
  return take(qm_derive(records.data(), records.size(), input.text.data(), input.text.size()));
}

TEST(Entry, DerivesFromRecords) {
  const LexedSource lexed = test::lex_source("/// Hello {name}\nstruct Greeting { name: String }");
  const Answer a = derive_records(lexed.buffer);
  EXPECT_FALSE(a.aborted) << a.message;
  EXPECT_GT(a.tokens, 20u);
}

TEST(Entry, AbortCarriesItsMessage) {
  const LexedSource lexed = test::lex_source("///\n/// x\nstruct S;");
  const Answer a = derive_records(lexed.buffer);
  EXPECT_TRUE(a.aborted);
  EXPECT_EQ(a.message.rfind("Paragraph breaks in multi-line doc comments", 0), 0u) << a.message;
}

TEST(Entry, MalformedRecordsAreAnInternalError) {
  const LexedSource lexed = test::lex_source("struct S { a: u8 }");
  TokenBuffer broken = lexed.buffer;
  // The brace group claims to end past the last record.
  for (Token& t : broken.tokens) {
    if (t.kind == TokenKind::Group) t.end = broken.size() + 5;
  }
  const Answer a = derive_records(broken);
  EXPECT_TRUE(a.aborted);
  EXPECT_EQ(a.message, "internal error in quillmark: malformed token records");
}

// Each way a record can break the forest, one at a time on an input that
// is well formed otherwise: `struct S { a: (u8,) } ;` has the brace group at
// 2 and the parenthesis group at 5, both ending at 8, before the `;`.
TEST(Entry, EveryInconsistentRecordIsRefused) {
  const LexedSource lexed = test::lex_source("struct S { a: (u8,) } ;");
  ASSERT_EQ(lexed.buffer.size(), 9u);
  ASSERT_EQ(lexed.buffer.tokens[5].kind, TokenKind::Group);
  // Intact, the records reach the parser, which refuses the `;` as tokens.
  ASSERT_FALSE(derive_records(lexed.buffer).aborted);
  const std::uint32_t text_len = static_cast<std::uint32_t>(lexed.buffer.text.size());
  struct Case {
    const char* what;
    void (*breaks)(TokenBuffer&, std::uint32_t text_len);
  };
  const Case cases[] = {
      {"an unknown kind",
       [](TokenBuffer& b, std::uint32_t) { b.tokens[0].kind = TokenKind::Copy; }},
      {"text past the end",
       [](TokenBuffer& b, std::uint32_t n) {
         b.tokens[1].text_begin = n;
         b.tokens[1].text_len = 1;
       }},
      {"a text length that wraps",
       [](TokenBuffer& b, std::uint32_t) { b.tokens[1].text_len = 0xFFFFFFFFu; }},
      {"a leaf spanning its neighbour", [](TokenBuffer& b, std::uint32_t) { b.tokens[3].end = 5; }},
      {"a group ending at itself", [](TokenBuffer& b, std::uint32_t) { b.tokens[2].end = 2; }},
      {"a group ending past its parent",
       [](TokenBuffer& b, std::uint32_t) { b.tokens[5].end = 9; }},
      {"a group ending past the array",
       [](TokenBuffer& b, std::uint32_t) { b.tokens[2].end = 10; }},
  };
  for (const Case& c : cases) {
    TokenBuffer broken = lexed.buffer;
    c.breaks(broken, text_len);
    const Answer a = derive_records(broken);
    EXPECT_TRUE(a.aborted) << c.what;
    EXPECT_EQ(a.message, "internal error in quillmark: malformed token records") << c.what;
  }
}

// The adapter sends a literal's text only inside brackets, so the derive
// must answer the same without the text of any other literal.
TEST(Entry, LiteralsOutsideBracketsNeedNoText) {
  const char* sources[] = {
      "/// n {0}\nstruct S<const N: usize = 3>([u8; 4], #[doc = \"x\"] [u8; N]) where [u8; 2]: "
      "Copy;",
      "#[quillmark(\"{a}\")]\nstruct S { a: [u8; 1 + 2], b: Option<[(); 7]> }",
      "enum E {\n  /// one\n  A = 1,\n  /// {x}\n  B { x: [i8; -1] } = 0x2,\n}",
      "/// a\nunion U { a: u8 }",
      "/// a\nstruct S<T = [u8; 3]>(T) where T: Tr<{ 5 }>;",
  };
  std::size_t blanked = 0;
  for (const char* source : sources) {
    const LexedSource lexed = test::lex_source(source);
    const TokenBuffer sent = test::as_the_adapter_sends(lexed.buffer);
    for (std::uint32_t i = 0; i < sent.size(); ++i) {
      blanked += sent.tokens[i].text_len != lexed.buffer.tokens[i].text_len;
    }
    const DeriveOutcome full = run_derive(lexed.buffer, ErrorForm::Tokens);
    const DeriveOutcome shaped = run_derive(sent, ErrorForm::Tokens);
    ASSERT_EQ(shaped.status, DeriveOutcome::Status::Tokens) << source << ": " << shaped.message;
    // Copy records resolve against the full text in both, so the two must
    // name the same tokens.
    EXPECT_EQ(test::to_source(shaped.tokens, lexed.buffer),
              test::to_source(full.tokens, lexed.buffer))
        << source;
  }
  // `3`, `1`, `0x2` and `5`: array lengths lie inside brackets as well.
  EXPECT_EQ(blanked, 4u);
}

// Exceptions of every kind become the message of an abort: the host turns it
// into a panic, and nothing unwinds into the compiler.
TEST(Entry, ExceptionsBecomeAbortMessages) {
  struct Case {
    void (*thrower)();
    const char* message;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("boom"); }, "internal error in quillmark: boom"},
      {[] { throw std::bad_alloc(); }, "internal error in quillmark: out of memory"},
      {[] { throw 42; }, "internal error in quillmark: unknown exception"},
      {[] { raise_abort("not implemented"); }, "not implemented"},
  };
  for (const Case& c : cases) {
    const auto throw_instead = [](const void* context, TokenBuffer&) {
      static_cast<const Case*>(context)->thrower();
    };
    const Answer a = take(output_of(run_derive(throw_instead, &c, ErrorForm::Tokens)));
    EXPECT_TRUE(a.aborted);
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(a.tokens, 0u);
  }
}

}  // namespace
}  // namespace qm
