// The core's own strings, arrays and optionals, checked against what the
// standard ones they replace would do.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "syntax/optional.hpp"
#include "syntax/str.hpp"
#include "syntax/tokens.hpp"
#include "syntax/vec.hpp"

namespace qm {
namespace {

// Copies by pointer and length, so a NUL inside the text survives and the checks that use it
// compare with std::string's own equality, not the core's.
std::string std_string(StrView s) { return std::string(s.data(), s.size()); }

TEST(StrView, FindsAsStdStringViewDoes) {
  struct Case {
    const char* haystack;
    const char* needle;
    std::size_t pos;
  };
  // Covers a start at and past the end, and partial matches: "abc" has an empty match at 3 but
  // none from 4, "bc" from 2 in "abcabc" is found at 4, and "ab" in "aab" is found at 1 after a
  // first try fails on its second byte.
  const Case cases[] = {
      {"", "", 0},         {"", "a", 0},        {"abc", "", 3},      {"abc", "", 4},
      {"abcabc", "bc", 0}, {"abcabc", "bc", 2}, {"abcabc", "bc", 5}, {"aab", "ab", 0},
      {"abc", "abcd", 0},  {"abc", "c", 2},     {"abc", "c", 3},     {"a\nb\n", "\n", 2},
      {"xx\"#", "\"#", 1}, {"abab", "bab", 1},  {"abc", "abc", 0},   {"abc", "abc", 1},
  };
  for (const Case& c : cases) {
    const std::string_view h(c.haystack);
    EXPECT_EQ(StrView(c.haystack).find(StrView(c.needle), c.pos), h.find(c.needle, c.pos))
        << c.haystack << " / " << c.needle << " @" << c.pos;
    // Only a needle of one character asks the overload for a single char the same question as the
    // string overload.
    if (std::string_view(c.needle).size() == 1) {
      EXPECT_EQ(StrView(c.haystack).find(c.needle[0], c.pos), h.find(c.needle[0], c.pos))
          << c.haystack << " / " << c.needle << " @" << c.pos;
    }
  }
}

TEST(StrView, SubstrClampsAsTheCoreExpects) {
  const StrView s = "hello";
  EXPECT_EQ(s.substr(1, 3), "ell");
  EXPECT_EQ(s.substr(2), "llo");
  EXPECT_EQ(s.substr(5), "");
  // A count larger than what is left is cut to the one byte after position 4.
  EXPECT_EQ(s.substr(4, StrView::npos), "o");
  // Past the end is empty where std::string_view would throw.
  EXPECT_EQ(s.substr(9, 2), "");
  // The view is trimmed in a copy: "hello" becomes "ello", then "el", while `s` keeps its bounds
  // for the checks that follow.
  StrView t = s;
  t.remove_prefix(1);
  t.remove_suffix(2);
  EXPECT_EQ(t, "el");
  EXPECT_TRUE(s.starts_with("he"));
  EXPECT_TRUE(s.starts_with(""));
  // A prefix longer than the text has to be refused by length, before its sixth byte is compared
  // with anything.
  EXPECT_FALSE(s.starts_with("hello!"));
}

TEST(StrView, OrdersAsStdStringDoes) {
  // std::string orders bytes as unsigned, so "\x80" comes after "\x7f"; a comparison of signed
  // chars would turn that round. "T" and "T0" test that a prefix sorts before the longer word.
  const char* const words[] = {"",  "a",  "A",   "ab",   "b",    "_",
                               "T", "T0", "r#T", "\x7f", "\x80", "\xc3\xa9"};
  for (const char* a : words) {
    for (const char* b : words) {
      const int expected = std::string(a).compare(b);
      const int got = StrView(a).compare(b);
      // Only the sign of compare() has a meaning, so the two results are compared by sign and not
      // by value.
      EXPECT_EQ(got < 0, expected < 0) << a << " vs " << b;
      EXPECT_EQ(got == 0, expected == 0) << a << " vs " << b;
      EXPECT_EQ(StrView(a) < StrView(b), std::string(a) < std::string(b)) << a << " vs " << b;
      EXPECT_EQ(StrView(a) == StrView(b), std::string(a) == std::string(b)) << a << " vs " << b;
    }
  }
  // Embedded NUL bytes are text like any other.
  EXPECT_NE(StrView("a\0b", 3), StrView("a\0c", 3));
  // The lengths are passed because a NUL would otherwise end the text. The shorter string sorts
  // first even though the extra byte is zero.
  EXPECT_LT(StrView("a", 1), StrView("a\0", 2));
}

TEST(Str, GrowsAndKeepsItsTerminator) {
  Str s;
  EXPECT_TRUE(s.empty());
  EXPECT_STREQ(s.c_str(), "");
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    // The letters cycle, so a byte lost or shifted while growing changes the text.
    const char c = static_cast<char>('a' + i % 26);
    s.push_back(c);
    expected.push_back(c);
    // The four extra bytes every seventh step make single pushes and longer appends meet the end
    // of the storage at varying sizes.
    if (i % 7 == 0) {
      s.append("-xyz");
      expected.append("-xyz");
    }
    ASSERT_EQ(std_string(s), expected);
    // Reads the byte just past the text, which each push or append has to write anew.
    ASSERT_EQ(s.c_str()[s.size()], '\0');
  }
  s.pop_back();
  expected.pop_back();
  EXPECT_EQ(std_string(s), expected);
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_STREQ(s.c_str(), "");
}

TEST(Str, AppendsFromItselfWhileGrowing) {
  Str s("abcdefghijklmnop");
  // The argument points into the storage that growing replaces, so its bytes must be copied before
  // the old storage goes. Six doublings take 16 bytes to 1024.
  for (int i = 0; i < 6; ++i) s.append(s.view());
  EXPECT_EQ(s.size(), 16u << 6);
  EXPECT_EQ(s.substr(s.size() - 16), "abcdefghijklmnop");
  Str t("0123456789");
  // Takes "3456" out of the string that it is appended to, giving 14 characters.
  t.append(t.substr(3, 4));
  EXPECT_EQ(t, "01234567893456");
}

TEST(Str, EditsAndOperators) {
  Str s("T");
  s.insert(0, "r#");
  EXPECT_EQ(s, "r#T");
  s.insert(s.size(), "x");
  EXPECT_EQ(s, "r#Tx");
  // The length counts, not the terminator: one byte of "ab" is taken.
  s.assign("ab", 1);
  EXPECT_EQ(s, "a");
  EXPECT_EQ(Str("x") + ": " + "y", "x: y");
  EXPECT_EQ(Str(3, '#'), "###");
  Str copy = s;
  copy += 'b';
  copy += StrView("cd");
  EXPECT_EQ(s, "a");
  EXPECT_EQ(copy, "abcd");
  Str moved = static_cast<Str&&>(copy);
  EXPECT_EQ(moved, "abcd");
  // A moved-from Str is empty by contract, which is more than std::string promises, and it can be
  // assigned to again.
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
  copy = moved;
  // Emptying the source after a copy shows that the two share no storage.
  moved = Str();
  EXPECT_EQ(copy, "abcd");
  EXPECT_TRUE(moved.empty());
  Str other("xyz");
  copy.swap(other);
  EXPECT_EQ(copy, "xyz");
  EXPECT_EQ(other, "abcd");
  // Swaps back, so that `copy` holds "abcd" for the self-assignment below.
  other.swap(copy);
  // Self-assignment keeps the text.
  Str& alias = copy;
  copy = alias;
  EXPECT_EQ(copy, "abcd");
}

// An empty string's bytes are a literal shared by every empty string: no
// accessor of even a mutable one may offer to write through them.
static_assert(std::is_same_v<decltype(std::declval<Str&>().data()), const char*>);
// Indexing yields a char by value, so an assignment to `s[0]` does not compile.
static_assert(std::is_same_v<decltype(std::declval<Str&>()[0]), char>);
static_assert(std::is_same_v<decltype(*std::declval<Str&>().begin()), const char&>);

TEST(Str, WritesNumbers) {
  struct Case {
    std::size_t value;
    const char* decimal;
    const char* hex;
  };
  const Case cases[] = {
      {0, "0", "0"},
      {7, "7", "7"},
      {10, "10", "a"},
      {31, "31", "1f"},
      {127, "127", "7f"},
      {0x10FFFF, "1114111", "10ffff"},
      {0xFFFFFFFF, "4294967295", "ffffffff"},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string shows that the digits are appended and do not replace the
    // text.
    Str d("_");
    append_decimal(c.value, d);
    EXPECT_EQ(d, Str("_") + c.decimal);
    Str h;
    append_hex(static_cast<std::uint32_t>(c.value), h);
    EXPECT_EQ(h, c.hex);
  }
  Str big;
  // The largest std::size_t needs the most decimal digits, 20 where the type has 64 bits.
  append_decimal(static_cast<std::size_t>(-1), big);
  EXPECT_EQ(std_string(big), std::to_string(static_cast<std::size_t>(-1)));
}

// Elements that own memory, so that a lost or doubled move shows under the
// sanitizers, and a trivially copyable one, which takes the other path.
template <typename T>
T element(int i);
template <>
Str element<Str>(int i) {
  Str s("element ");
  append_decimal(static_cast<std::size_t>(i), s);
  return s;
}
template <>
Token element<Token>(int i) {
  // Token i starts at i and ends at i + 1, so neighbours differ in both of the fields that same()
  // compares.
  Token t{};
  t.text_begin = static_cast<std::uint32_t>(i);
  t.end = static_cast<std::uint32_t>(i + 1);
  return t;
}
bool same(const Str& a, const Str& b) { return a == b; }
bool same(const Token& a, const Token& b) { return a.text_begin == b.text_begin && a.end == b.end; }

template <typename T>
class VecTest : public ::testing::Test {};
using ElementTypes = ::testing::Types<Str, Token>;
TYPED_TEST_SUITE(VecTest, ElementTypes);

TYPED_TEST(VecTest, GrowsCopiesAndMoves) {
  using T = TypeParam;
  Vec<T> v;
  for (int i = 0; i < 100; ++i) {
    // Even numbers push a temporary and odd ones a const object, so both overloads of push_back
    // take part in the same growth.
    if (i % 2 == 0) {
      v.push_back(element<T>(i));
    } else {
      const T e = element<T>(i);
      v.push_back(e);
    }
  }
  ASSERT_EQ(v.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(same(v[i], element<T>(i))) << i;
  EXPECT_TRUE(same(v.front(), element<T>(0)));
  EXPECT_TRUE(same(v.back(), element<T>(99)));

  Vec<T> copy = v;
  // Shrinking the original must leave the copy at 100 elements.
  v.pop_back();
  EXPECT_EQ(copy.size(), 100u);
  EXPECT_EQ(v.size(), 99u);
  Vec<T> moved = static_cast<Vec<T>&&>(copy);
  EXPECT_EQ(moved.size(), 100u);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
  // Assigns into a moved-from array, and the next assignment then replaces its 99 live elements
  // with 100 moved ones.
  copy = v;
  EXPECT_EQ(copy.size(), 99u);
  copy = static_cast<Vec<T>&&>(moved);
  EXPECT_EQ(copy.size(), 100u);
  std::size_t n = 0;
  for (const T& e : copy) EXPECT_TRUE(same(e, element<T>(static_cast<int>(n++))));
  EXPECT_EQ(n, 100u);
}

TYPED_TEST(VecTest, PushesItsOwnElementWhenFull) {
  using T = TypeParam;
  Vec<T> v;
  v.push_back(element<T>(0));
  // Each push at capacity moves the storage the argument lives in.
  for (int i = 0; i < 40; ++i) {
    // At capacity the argument sits in the storage about to be replaced, so it must be read before
    // that storage is released. With room left, the last element is pushed instead.
    if (v.size() == v.capacity()) {
      v.push_back(v[0]);
    } else {
      v.push_back(v.back());
    }
  }
  for (const T& e : v) EXPECT_TRUE(same(e, element<T>(0)));
  T& made = v.emplace_back(v[0]);
  EXPECT_TRUE(same(made, element<T>(0)));
}

TYPED_TEST(VecTest, ResizesInsertsAndClears) {
  using T = TypeParam;
  Vec<T> v = {element<T>(1), element<T>(2), element<T>(3)};
  ASSERT_EQ(v.size(), 3u);
  v.reserve(50);
  EXPECT_GE(v.capacity(), 50u);
  EXPECT_TRUE(same(v[2], element<T>(3)));
  // Growing fills the new places with T(), and the later resize to 2 ends the tail but keeps the
  // front.
  v.resize(6);
  EXPECT_EQ(v.size(), 6u);
  EXPECT_TRUE(same(v[5], T()));
  v.resize(2);
  EXPECT_EQ(v.size(), 2u);
  EXPECT_TRUE(same(v[1], element<T>(2)));
  // From {1, 2} the three inserts give {1, 9, 2}, {8, 1, 9, 2} and {8, 1, 9, 2, 7}. The position
  // is taken afresh for each call because an insert may move the storage.
  v.insert(v.begin() + 1, element<T>(9));
  v.insert(v.begin(), element<T>(8));
  v.insert(v.end(), element<T>(7));
  ASSERT_EQ(v.size(), 5u);
  const int order[] = {8, 1, 9, 2, 7};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(same(v[i], element<T>(order[i]))) << i;
  v.clear();
  EXPECT_TRUE(v.empty());
  v.push_back(element<T>(7));
  EXPECT_TRUE(same(v[0], element<T>(7)));
}

TEST(Containers, ImpossibleSizesThrowBadAlloc) {
  Vec<Token> tokens;
  // The count fits in std::size_t but its size in bytes does not, so the product must be checked
  // before it can wrap to a small allocation.
  EXPECT_THROW(tokens.reserve(static_cast<std::size_t>(-1) / 2), std::bad_alloc);
  EXPECT_TRUE(tokens.empty());
  Str text("kept");
  EXPECT_THROW(text.reserve(static_cast<std::size_t>(-1)), std::bad_alloc);
  EXPECT_EQ(text, "kept");
  // 4 + (2^n - 1) wraps to 3, so a sum taken unchecked would seem to fit. The text must come
  // through the throw unchanged.
  EXPECT_THROW(text.append(static_cast<std::size_t>(-1), 'x'), std::bad_alloc);
  EXPECT_EQ(text, "kept");
}

TEST(Optional, HoldsMovesAndResets) {
  Optional<Str> none;
  EXPECT_FALSE(none.has_value());
  Optional<Str> empty = kNone;
  EXPECT_FALSE(empty);
  Optional<Str> some = Str("value");
  ASSERT_TRUE(some);
  EXPECT_EQ(*some, "value");
  EXPECT_EQ(some->size(), 5u);

  Optional<Str> copy = some;
  Optional<Str> moved = static_cast<Optional<Str>&&>(some);
  EXPECT_EQ(*copy, "value");
  EXPECT_EQ(*moved, "value");
  // Assigning an empty optional ends the value held, and the next assignment goes the other way,
  // making a value where there was none.
  copy = none;
  EXPECT_FALSE(copy);
  none = moved;
  EXPECT_EQ(*none, "value");
  // emplace on a full optional replaces the value it holds.
  moved.emplace("other");
  EXPECT_EQ(*moved, "other");
  moved.reset();
  EXPECT_FALSE(moved);
  Optional<Str>& alias = none;
  none = alias;
  EXPECT_EQ(*none, "value");
}

}  // namespace
}  // namespace qm
