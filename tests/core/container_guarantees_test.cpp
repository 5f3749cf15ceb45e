// What the core counts on from its containers beyond their interface: an
// assignment from inside its own value, a copy that throws half-way, the
// order of equal items after a sort, and results that move. The element
// type counts what happens to it and marks itself dead when it ends, so a
// lost, doubled or late move shows without a sanitizer as well as with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "syntax/error.hpp"
#include "syntax/optional.hpp"
#include "syntax/sort.hpp"
#include "syntax/str.hpp"
#include "syntax/vec.hpp"

namespace qm {
namespace {

struct Counted {
  struct Tally {
    int copies = 0;
    int moves = 0;
    int live = 0;
    // Reads of an object that has ended: a move or copy from it.
    int dead_reads = 0;
    // The copy that throws, counted from 1; 0 for none.
    int throw_on_copy = 0;
  };
  static Tally tally;
  static constexpr unsigned kAlive = 0xA11CE;
  static constexpr unsigned kDead = 0xDEAD;

  explicit Counted(int v = 0) : value(v) { ++tally.live; }
  Counted(const Counted& other) : value(other.value) {
    note_read(other);
    if (++tally.copies == tally.throw_on_copy) throw std::runtime_error("copy refused");
    ++tally.live;
  }
  Counted(Counted&& other) noexcept : value(other.value) {
    note_read(other);
    ++tally.moves;
    ++tally.live;
    other.value = -1;
  }
  Counted& operator=(const Counted& other) {
    note_read(other);
    if (++tally.copies == tally.throw_on_copy) throw std::runtime_error("copy refused");
    value = other.value;
    return *this;
  }
  Counted& operator=(Counted&& other) noexcept {
    note_read(other);
    ++tally.moves;
    value = other.value;
    other.value = -1;
    return *this;
  }
  ~Counted() {
    if (state != kAlive) ++tally.dead_reads;
    state = kDead;
    --tally.live;
  }

  static void note_read(const Counted& other) {
    if (other.state != kAlive) ++tally.dead_reads;
  }

  int value;
  unsigned state = kAlive;
};
Counted::Tally Counted::tally;

class Guarantees : public ::testing::Test {
 protected:
  void SetUp() override { Counted::tally = Counted::Tally{}; }
  void TearDown() override {
    EXPECT_EQ(Counted::tally.live, 0) << "an element leaked or ended twice";
    EXPECT_EQ(Counted::tally.dead_reads, 0) << "an element was used after it ended";
  }
};

// A tree whose children sit in the parent's own storage. Assignable takes
// the optional's move-assignment path; the other has no move assignment,
// as the core's records that define only a move constructor.
template <bool Assignable>
struct OptionalNode {
  OptionalNode() = default;
  explicit OptionalNode(int v) : tag(v) {}
  OptionalNode(OptionalNode&&) noexcept = default;
  OptionalNode& operator=(OptionalNode&&) noexcept requires Assignable = default;

  Counted tag;
  Vec<Optional<OptionalNode>> kids;
};

template <typename Node>
Node chain(int depth, int first = 0) {
  Node node(first);
  if (depth > 1) node.kids.push_back(chain<Node>(depth - 1, first + 1));
  return node;
}

template <typename Node>
class OptionalOwnSubobject : public Guarantees {};
using OptionalNodes = ::testing::Types<OptionalNode<true>, OptionalNode<false>>;
TYPED_TEST_SUITE(OptionalOwnSubobject, OptionalNodes);

// `cur = move(cur->kids[0])` walks down a tree: the right side lives inside
// the value that the assignment replaces.
TYPED_TEST(OptionalOwnSubobject, StepsDownIntoItsOwnChild) {
  using Node = TypeParam;
  static_assert(__is_assignable(Node&, Node &&) == std::is_same_v<Node, OptionalNode<true>>);
  {
    Optional<Node> cur = chain<Node>(4);
    for (int depth = 1; depth < 4; ++depth) {
      cur = qm::move(cur->kids[0]);
      ASSERT_TRUE(cur.has_value());
      EXPECT_EQ(cur->tag.value, depth);
      EXPECT_EQ(cur->kids.size(), depth < 3 ? 1u : 0u);
    }
    // emplace from inside the old value makes the new one first.
    cur->kids.push_back(chain<Node>(2, 7));
    cur.emplace(qm::move(*cur->kids[0]));
    EXPECT_EQ(cur->tag.value, 7);
    ASSERT_EQ(cur->kids.size(), 1u);
    EXPECT_EQ(cur->kids[0]->tag.value, 8);
    // A child that holds nothing empties its parent's optional.
    cur->kids.push_back(kNone);
    cur = qm::move(cur->kids[1]);
    EXPECT_FALSE(cur.has_value());
  }
}

struct VecNode {
  explicit VecNode(int v) : tag(v) {}
  Counted tag;
  Vec<VecNode> kids;
};

// An array assigned one of its own elements' arrays, moved or copied: the
// old elements end only once the new ones are in place.
TEST_F(Guarantees, ArrayStepsDownIntoItsOwnElement) {
  {
    Vec<VecNode> level;
    level.emplace_back(0);
    level[0].kids.emplace_back(1);
    level[0].kids[0].kids.emplace_back(2);
    level[0].kids[0].kids[0].kids.emplace_back(3);
    level = qm::move(level[0].kids);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].tag.value, 1);
    level = level[0].kids;
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].tag.value, 2);
    ASSERT_EQ(level[0].kids.size(), 1u);
    EXPECT_EQ(level[0].kids[0].tag.value, 3);
  }
}

struct ResultNode {
  explicit ResultNode(int v) : tag(v) {}
  Counted tag;
  Vec<Result<ResultNode>> kids;
};

TEST_F(Guarantees, ResultStepsDownIntoItsOwnChild) {
  {
    ResultNode root(0);
    ResultNode kid(1);
    kid.kids.push_back(Result<ResultNode>(error_at(5, Str("bad grandchild"))));
    root.kids.push_back(Result<ResultNode>(qm::move(kid)));
    Result<ResultNode> cur(qm::move(root));
    // Value from a value inside it, then an error from a value inside it.
    cur = qm::move(cur.value().kids[0]);
    ASSERT_TRUE(cur.ok());
    EXPECT_EQ(cur.value().tag.value, 1);
    cur = qm::move(cur.value().kids[0]);
    ASSERT_FALSE(cur.ok());
    EXPECT_EQ(cur.error().message, "bad grandchild");
    EXPECT_EQ(cur.error().start, 5u);
  }
}

TEST_F(Guarantees, ResultsMoveEveryWay) {
  struct Case {
    const char* name;
    bool target_ok;
    bool source_ok;
  };
  const Case cases[] = {
      {"value <- value", true, true},
      {"value <- error", true, false},
      {"error <- value", false, true},
      {"error <- error", false, false},
  };
  const auto make = [](bool ok, int v) {
    return ok ? Result<Counted>(Counted(v)) : Result<Counted>(error_at(7, Str("failed")));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Counted> target = make(c.target_ok, 1);
    Result<Counted> source = make(c.source_ok, 2);
    target = qm::move(source);
    ASSERT_EQ(target.ok(), c.source_ok);
    if (c.source_ok) {
      EXPECT_EQ(target.value().value, 2);
    } else {
      EXPECT_EQ(target.error().message, "failed");
      EXPECT_EQ(target.error().start, 7u);
    }
    Result<Counted> built(qm::move(target));
    ASSERT_EQ(built.ok(), c.source_ok);
    if (c.source_ok) {
      EXPECT_EQ(built.value().value, 2);
    }
    Result<Counted>& alias = built;
    built = qm::move(alias);
    ASSERT_EQ(built.ok(), c.source_ok);
    if (c.source_ok) {
      EXPECT_EQ(built.value().value, 2);
    }
  }
}

// Copies that throw partway through an operation leave the array as it was,
// and nothing made before the throw leaks.
TEST_F(Guarantees, ThrowingCopiesLeaveArraysAsTheyWere) {
  struct Case {
    const char* name;
    std::size_t size;
    // Which copy of the operation throws.
    int throwing;
    void (*operation)(Vec<Counted>& v);
  };
  const Case cases[] = {
      {"push with room", 3, 1,
       [](Vec<Counted>& v) {
         const Counted pushed(9);
         v.push_back(pushed);
       }},
      {"push that grows", 4, 1,
       [](Vec<Counted>& v) {
         const Counted pushed(9);
         v.push_back(pushed);
       }},
      {"push of its own element that grows", 4, 1, [](Vec<Counted>& v) { v.push_back(v[0]); }},
      {"copy into another array", 5, 3, [](Vec<Counted>& v) { Vec<Counted> copy(v); }},
      {"copy assigned over it", 5, 3,
       [](Vec<Counted>& v) {
         Vec<Counted> other;
         for (int i = 0; i < 6; ++i) other.emplace_back(i + 10);
         v = other;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Vec<Counted> v;
      v.reserve(4);
      for (std::size_t i = 0; i < c.size; ++i) v.emplace_back(static_cast<int>(i));
      const Counted* storage = v.data();
      const std::size_t capacity = v.capacity();
      const int live = Counted::tally.live;
      Counted::tally.copies = 0;
      Counted::tally.throw_on_copy = c.throwing;
      EXPECT_THROW(c.operation(v), std::runtime_error);
      Counted::tally.throw_on_copy = 0;
      EXPECT_EQ(Counted::tally.live, live);
      ASSERT_EQ(v.size(), c.size);
      EXPECT_EQ(v.data(), storage);
      EXPECT_EQ(v.capacity(), capacity);
      for (std::size_t i = 0; i < c.size; ++i) EXPECT_EQ(v[i].value, static_cast<int>(i)) << i;
    }
  }
}

// Growing relocates elements by their bytes: no element is copied or moved
// but the one pushed, so an element type's copies are the pushes' alone.
TEST_F(Guarantees, GrowingCopiesOnlyThePushedElement) {
  {
    Vec<Counted> v;
    const Counted kept(5);
    for (int i = 0; i < 100; ++i) v.push_back(kept);
    EXPECT_EQ(Counted::tally.copies, 100);
    EXPECT_EQ(Counted::tally.moves, 0);
    Vec<Counted> moved(qm::move(v));
    v = qm::move(moved);
    EXPECT_EQ(Counted::tally.copies, 100);
    EXPECT_EQ(Counted::tally.moves, 0);
    EXPECT_EQ(v.size(), 100u);
  }
}

// where_clause.cpp sorts bounds by name and relies on equal names keeping
// the order they were written in.
TEST_F(Guarantees, StableSortKeepsEqualItemsInOrder) {
  struct Item {
    int key;
    int order;
  };
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 16);
  };
  // Sizes around the merge widths, and key ranges from all equal to all
  // distinct.
  for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 31u, 33u, 64u, 100u}) {
    for (int keys : {1, 3, 1000}) {
      Vec<Item> items;
      std::vector<Item> expected;
      for (std::size_t i = 0; i < n; ++i) {
        const Item item{next() % keys, static_cast<int>(i)};
        items.push_back(item);
        expected.push_back(item);
      }
      const auto by_key = [](const Item& a, const Item& b) { return a.key < b.key; };
      stable_sort(items, by_key);
      std::stable_sort(expected.begin(), expected.end(), by_key);
      ASSERT_EQ(items.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(items[i].key, expected[i].key) << n << " items, " << keys << " keys, at " << i;
        EXPECT_EQ(items[i].order, expected[i].order)
            << n << " items, " << keys << " keys, at " << i;
      }
    }
  }
  // Elements that own something come out whole.
  {
    Vec<Counted> owned;
    for (int v : {3, 1, 2, 1, 3}) owned.emplace_back(v);
    stable_sort(owned, [](const Counted& a, const Counted& b) { return a.value < b.value; });
    const int sorted[] = {1, 1, 2, 3, 3};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(owned[i].value, sorted[i]);
  }
}

}  // namespace
}  // namespace qm
