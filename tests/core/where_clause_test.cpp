/*
 * Checks the where clause synthesized for a derive input by comparing rendered text. A source
 * string is lexed and parsed, its generics go through generate_where_clause, append_tokens writes
 * the clause to a stream, and the support helpers render that stream with or without spans. Tables
 * of cases cover which type parameters get a Display bound and how existing predicates are
 * extended. The last two tests call generate_where_clause and join_paths directly, for facts the
 * rendered clause does not show.
 */
#include "where_clause.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support.hpp"
#include "syntax/abort.hpp"
#include "syntax/parse.hpp"
#include "syntax/quote.hpp"

namespace qm {
namespace {

// The where clause synthesized for the item in `source`, rendered by
// `render` (to_source or with_spans).
template <typename Render>
std::string synthesized(std::string_view source, Render render) {
  // Must stay alive until render returns, because Copy records in the output are resolved against
  // its buffer.
  const LexedSource lexed = test::lex_source(source);
  const Result<DeriveInput> item = parse_derive_input(lexed.buffer);
  // Some cases expect an empty clause, so the returned "" alone could pass for a correct result.
  // The recorded failure is what makes a source that does not parse fail the test.
  if (!item.ok()) {
    ADD_FAILURE() << "parse failed: " << item.error().message << "\nsource: " << source;
    return "";
  }
  const Generics& generics = item.value().generics;
  const SynthWhereClause clause = generate_where_clause(
      lexed.buffer, generics, generics.has_where ? &generics.where_clause : nullptr);
  TokenStream out;
  Builder b(out, lexed.buffer);
  append_tokens(clause, b);
  return render(out, lexed);
}

std::string where_text(std::string_view source) {
  return synthesized(source, [](const TokenStream& out, const LexedSource& lexed) {
    return test::to_source(out, lexed.buffer);
  });
}

std::string where_spans(std::string_view source) {
  // Captures source as well, since spans are shown as the bytes they cover.
  return synthesized(source, [&](const TokenStream& out, const LexedSource& lexed) {
    return test::with_spans(out, lexed, source);
  });
}

// A string literal, so it merges with the literals next to it in the expected text. The space
// after "::" and none inside it reflects a joint first colon followed by one that is not joint.
#define DISPLAY ":: core :: fmt :: Display"

struct WhereCase {
  const char* source;
  const char* expected;
};

TEST(GenerateWhereClause, AddsDisplayExactlyToTypeParametersWithoutTraitBounds) {
  // A lifetime bound does not count as a trait bound, so "T: 'a" still gets Display, while ?Sized,
  // Fn(u8) and a for<'x> predicate each prevent it. Lifetime and const parameters get nothing. The
  // new predicates come out sorted by name, not in declaration order: Z, a, B gives B, Z, a, and
  // T10 precedes T2 because '1' sorts before '2'.
  const WhereCase cases[] = {
      {"struct W;", ""},
      {"struct W<T>(T);", "where T : " DISPLAY},
      {"struct W<T: core::fmt::Debug>(T);", ""},
      {"struct W<T: ?Sized>(Box<T>);", ""},
      {"struct W<T: Fn(u8)>(T);", ""},
      {"struct W<T: Display>(T);", ""},
      {"struct W<T>(T) where T: Clone;", "where T : Clone"},
      {"struct W<T>(T) where for<'x> T: Tr<'x>;", "where for < 'x > T : Tr < 'x >"},
      {"struct W<'a, T: 'a>(&'a T);", "where T : " DISPLAY},
      {"struct W<'a, const N: usize>(&'a [u8; N]);", ""},
      {"struct W<'a, 'b: 'a, T>(&'a T) where 'a: 'b;", "where 'a : 'b , T : " DISPLAY},
      // Predicates on anything but the bare name leave the parameter open.
      {"struct W<T>(T) where T::Item: Clone;", "where T :: Item : Clone , T : " DISPLAY},
      {"struct W<'a, T>(&'a T) where Vec<T>: Debug, &'a T: Debug;",
       "where Vec < T >: Debug , & 'a T : Debug , T : " DISPLAY},
      {"struct W<T>(T) where String: Clone;", "where String : Clone , T : " DISPLAY},
      // Byte order on the names: upper case before lower case.
      {"struct W<Z, a, B>(Z, a, B);", "where B : " DISPLAY " , Z : " DISPLAY " , a : " DISPLAY},
      {"struct W<T10, T2>(T10, T2);", "where T10 : " DISPLAY " , T2 : " DISPLAY},
      // The last declaration of a repeated name decides.
      {"struct W<T, T: Clone>(T);", ""},
      {"struct W<T: Clone, T>(T);", "where T : " DISPLAY},
  };
  for (const WhereCase& c : cases) EXPECT_EQ(where_text(c.source), c.expected) << c.source;
}

TEST(GenerateWhereClause, ExtendsTheFirstPredicateOnTheNameWithoutDoublingSeparators) {
  // When the name already has a predicate without a trait bound, Display is added to that
  // predicate. "T:" needs no plus, "T: 'a +" reuses its own, and "T: 'a" gains one. With "T: 'a,
  // T: 'b" the first is extended and the second stays as it was. In the Pair case B is extended, c
  // gets a new predicate, and A is skipped because of its Clone bound.
  const WhereCase cases[] = {
      {"struct W<'a, T>(&'a T) where T: 'a;", "where T : 'a + " DISPLAY},
      {"struct W<T>(T) where T:;", "where T : " DISPLAY},
      {"struct W<'a, T>(&'a T) where T: 'a +;", "where T : 'a + " DISPLAY},
      {"struct W<'a, 'b, T>(&'a T, &'b T) where T: 'a, T: 'b;",
       "where T : 'a + " DISPLAY " , T : 'b"},
      {"struct W<T, U> where U: Clone, { t: T, u: U }", "where U : Clone , T : " DISPLAY},
      {"struct W<T, U>(T, U) where U: Clone;", "where U : Clone , T : " DISPLAY},
      {"struct Pair<'a, B, c, A: Clone, const N: usize> where B: 'a, { b: &'a B, c: c, a: A }",
       "where B : 'a + " DISPLAY " , c : " DISPLAY},
      // A trailing comma stays when nothing follows it.
      {"struct W<T: Clone>(T) where T: Copy,;", "where T : Copy ,"},
  };
  for (const WhereCase& c : cases) EXPECT_EQ(where_text(c.source), c.expected) << c.source;
}

TEST(GenerateWhereClause, RawIdentifiersOrderAndCompareWithTheirPrefix) {
  // "r#z" sorts before "s", where a bare "z" would sort after it.
  EXPECT_EQ(where_text("struct W<s, r#z>(s, r#z);"), "where r#z : " DISPLAY " , s : " DISPLAY);
  // The predicate's name matches the parameter with its prefix included, so the bound is added to
  // it and no second predicate appears.
  EXPECT_EQ(where_text("struct W<r#z>(r#z) where r#z: 'static;"), "where r#z : 'static + " DISPLAY);
}

TEST(GenerateWhereClause, SpansOfNewTokensAndCopies) {
  // In "T@T :@<call> :@<call> :@<mixed>" the first colon belongs to the predicate and the other
  // two form the path separator. Each "::" has the call site on its first colon and the mixed site
  // on its second. Copied lifetimes show as two tokens, the quote and the name, which both cover
  // the range 'a.
  EXPECT_EQ(where_spans("struct W<T>(T);"),
            "where@<call> T@T :@<call> :@<call> :@<mixed> core@<call> :@<call> :@<mixed> "
            "fmt@<call> :@<call> :@<mixed> Display@<call>");
  // The input's `where`, the extended predicate's own tokens, then ours.
  EXPECT_EQ(where_spans("struct W<'a, T, U>(&'a T, U) where T: 'a;"),
            "where@where T@T :@: '@'a a@'a +@<call> :@<call> :@<mixed> core@<call> :@<call> "
            ":@<mixed> fmt@<call> :@<call> :@<mixed> Display@<call> ,@<call> U@U :@<call> "
            ":@<call> :@<mixed> core@<call> :@<call> :@<mixed> fmt@<call> :@<call> :@<mixed> "
            "Display@<call>");
  // A colon that was joint to the input's `;` is re-made alone, so it cannot
  // fuse with the path's `::`; it keeps its span.
  EXPECT_EQ(where_spans("struct W<T>(T) where T:;"),
            "where@where T@T :@: :@<call> :@<mixed> core@<call> :@<call> :@<mixed> fmt@<call> "
            ":@<call> :@<mixed> Display@<call>");
}

// Rendered spans cannot tell the two declarations apart, as both read T. The test therefore
// compares the identifier itself with params[1], the later declaration without a bound.
TEST(GenerateWhereClause, TheNewPredicateNamesTheWinningDeclaration) {
  const std::string source = "struct W<T: Clone, T>(T);";
  const LexedSource lexed = test::lex_source(source);
  const Result<DeriveInput> item = parse_derive_input(lexed.buffer);
  ASSERT_TRUE(item.ok());
  // The source has no where clause, so null is passed here, as synthesized does in that case.
  const SynthWhereClause clause =
      generate_where_clause(lexed.buffer, item.value().generics, nullptr);
  // Stops the test unless there is exactly one predicate, since the next check indexes the first.
  ASSERT_EQ(clause.predicates.size(), 1u);
  EXPECT_EQ(clause.predicates[0].bounded_ident, item.value().generics.params[1].name);
}

TEST(JoinPaths, LeadingSeparatorIsOptionalAndEmptyListAsserts) {
  // An empty buffer is enough because the path is built from new tokens. A Copy record would be
  // reported as a failure, since no index is below a size of 0.
  const TokenBuffer no_input;
  // Passing true leaves out the leading "::" and passing false writes it.
  EXPECT_EQ(test::to_source(join_paths({"a", "b"}, true), no_input), "a :: b");
  EXPECT_EQ(test::to_source(join_paths({"a"}, false), no_input), ":: a");
  try {
    (void)join_paths({}, false);
    // Reached if join_paths returns normally, so a missing abort fails the test instead of passing
    // unnoticed.
    ADD_FAILURE() << "an empty path must stop the derive";
  } catch (const Abort& abort) {
    EXPECT_EQ(abort.message, "assertion failed: !name_segments.is_empty()");
  }
}

}  // namespace
}  // namespace qm
