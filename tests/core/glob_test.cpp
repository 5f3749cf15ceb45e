// Member globs as cargo reads them: the cases of the glob crate's own
// tests, the pattern whose backtracking once took minutes, and the walk of
// a workspace's directories that the patterns drive.
#include "input/glob.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/workspace.hpp"

namespace qm::tools {
namespace {

namespace fs = std::filesystem;

// One row for both the default and the leading-dot tables. In the latter, `matches` holds the
// result with that option on, since each of those rows is also expected to match without it.
struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// The check inside is non-fatal, so a pattern that does not compile is recorded as a failure and
// the function then returns false without touching the empty optional. A caller that expects false
// therefore cannot pass on a pattern that was refused.
bool matches(const char* pattern, const char* name, const GlobOptions& options = {}) {
  std::string error;
  std::optional<GlobPattern> p = GlobPattern::compile(pattern, error);
  EXPECT_TRUE(p.has_value()) << pattern << ": " << error;
  return p && p->matches(name, options);
}

// Every row runs with default options. For `a*b[xyz]c*d` against `abxcdbxcddd`, the first star
// takes nothing, the set takes `x`, and the second star takes `dbxcdd` to leave the last `d`. A
// reversed range such as `[2-1]` compiles but holds neither of its ends.
TEST(GlobTest, MatchesAsTheGlobCrateDoes) {
  const MatchCase cases[] = {
      {"a*b", "a_b", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "abcd", false},
      {"a*b*c", "a_b_c", true},
      {"a*b*c", "a___b___c", true},
      {"abc*abc*abc", "abcabcabcabcabcabcabc", true},
      {"abc*abc*abc", "abcabcabcabcabcabcabca", false},
      {"a*a*a*a*a*a*a*a*a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
      {"a*b[xyz]c*d", "abxcdbxcddd", true},
      {"c?t", "cat", true},
      {"c?t", "ct", false},
      {"k[!e]tteh", "kitteh", true},
      {"k[!e]tteh", "ketteh", false},
      {"d*g", "doog", true},
      {"", "", true},
      {"", "a", false},
      // `**` spans whole directories, and none.
      {"some/**/needle.txt", "some/needle.txt", true},
      {"some/**/needle.txt", "some/one/needle.txt", true},
      {"some/**/needle.txt", "some/one/two/needle.txt", true},
      {"some/**/needle.txt", "some/other/notthis.txt", false},
      {"some/**/**/needle.txt", "some/needle.txt", true},
      {"some/**/**/needle.txt", "some/one/two/needle.txt", true},
      {"**", "abcde", true},
      {"**", "", true},
      {"**", ".asdf", true},
      {"**", "/x/.asdf", true},
      {"**/test", "one/two/test", true},
      {"**/test", "test", true},
      {"/**/test", "/one/two/test", true},
      {"/**/test", "/test", true},
      {"/**/test", "/one/notthis", false},
      {"**/.*", ".abc", true},
      {"**/.*", "abc/.abc", true},
      {"**/.*", "ab.c", false},
      {"**/.*", "abc/ab.c", false},
      // Sets and ranges; `-` first or last, and `]` first, are themselves.
      {"a[0-9]b", "a5b", true},
      {"a[0-9]b", "a_b", false},
      {"a[!0-9]b", "a5b", false},
      {"a[!0-9]b", "a_b", true},
      {"[a-z123]", "q", true},
      {"[1a-z23]", "2", true},
      {"[123a-z]", "Q", false},
      {"[abc-]", "-", true},
      {"[-abc]", "b", true},
      {"[a-c-]", "d", false},
      {"[2-1]", "1", false},
      {"[2-1]", "2", false},
      {"[-]", "-", true},
      {"[!-]", "-", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"_[[]_[]]_[?]_[*]_!_", "_[_]_?_*_!_", true},
      // Over whole paths, `*` crosses separators unless told not to.
      {"*hello.txt", "some/path/to/hello.txt", true},
      {"*hello.txt", "hello.txt-and-then-some", false},
      {"*some/path/to/hello.txt", "a/bigger/some/path/to/hello.txt", true},
      {"*some/path/to/hello.txt", "some/other/path/to/hello.txt", false},
      {"abc[/]def", "abc/def", true},
      // Characters, not bytes.
      {"?", "\xC3\xA9", true},
      {"[\xC3\xA0-\xC3\xBF]x", "\xC3\xA9x", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(matches(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
  }
}

// Each options object departs from the defaults in a single field, so a changed result belongs to
// that field.
TEST(GlobTest, TakesTheCrateOptions) {
  GlobOptions no_case;
  no_case.case_sensitive = false;
  EXPECT_TRUE(matches("aBcDeFg", "AbCdEfG", no_case));
  EXPECT_TRUE(matches("[a]", "A", no_case));
  EXPECT_FALSE(matches("[a]", "A"));
  // Case is folded before the set is negated: `A` counts as `a`, which `[!a]` excludes. With case
  // kept, `A` lies outside the set and matches.
  EXPECT_FALSE(matches("[!a]", "A", no_case));
  EXPECT_TRUE(matches("[!a]", "A"));
  EXPECT_TRUE(matches("[a-z123]", "Q", no_case));

  GlobOptions literal_separator;
  literal_separator.require_literal_separator = true;
  EXPECT_TRUE(matches("abc/def", "abc/def", literal_separator));
  // With this option a `/` has to be written plainly in the pattern. Even the set `[/]`, which
  // names nothing else, no longer matches one.
  for (const char* p : {"abc?def", "abc*def", "abc[/]def"}) {
    EXPECT_FALSE(matches(p, "abc/def", literal_separator)) << p;
    EXPECT_TRUE(matches(p, "abc/def")) << p;
  }

  GlobOptions leading_dot;
  leading_dot.require_literal_leading_dot = true;
  const MatchCase dots[] = {
      {"*.txt", ".hello.txt", false},       {".*.*", ".hello.txt", true},
      {"aaa/bbb/*", "aaa/bbb/.ccc", false}, {"aaa/bbb/*", "aaa/bbb/c.c.c.", true},
      {"aaa/bbb/.*", "aaa/bbb/.ccc", true}, {"aaa/?bbb", "aaa/.bbb", false},
      {"aaa/[.]bbb", "aaa/.bbb", false},    {"**/*", ".bbb", false},
  };
  for (const MatchCase& c : dots) {
    EXPECT_EQ(matches(c.pattern, c.name, leading_dot), c.matches) << c.pattern;
    EXPECT_TRUE(matches(c.pattern, c.name)) << c.pattern;
  }
}

// Positions count characters from zero, not bytes: `é[` is three bytes long, yet its open set is
// reported at 1. In `abc[]` the `]` comes first and so is a member of the set, which leaves the
// set unclosed and reported at its `[`, 3.
TEST(GlobTest, RefusesMalformedPatternsWhereTheCrateDoes) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"a/**b", 4},   {"a/bc**", 3},   {"a/*****", 4}, {"a/b**c**d", 2}, {"a**b", 0},
      {"abc[def", 3}, {"abc[!def", 3}, {"abc[", 3},    {"abc[!", 3},     {"abc[d", 3},
      {"abc[!d", 3},  {"abc[]", 3},    {"abc[!]", 3},  {"\xC3\xA9[", 1},
  };
  for (const auto& [pattern, position] : cases) {
    std::string error;
    EXPECT_FALSE(GlobPattern::compile(pattern, error).has_value()) << pattern;
    // The closing `: ` is part of the text sought, so that an expected 3 is not satisfied by a
    // reported 30.
    EXPECT_NE(error.find("Pattern syntax error near position " + std::to_string(position) + ": "),
              std::string::npos)
        << pattern << ": " << error;
  }
}

// Trying each split of the name at each star took time exponential in the
// stars: this pair once ran for minutes.
TEST(GlobTest, ManyStarsCostNoMoreThanThePatternTimesTheName) {
  // The name has no `b`, so the first pattern can fail only after the matcher has ruled out every
  // split. No time limit is asserted: a return to exponential matching shows as a test that does
  // not finish.
  const std::string name(40, 'a');
  EXPECT_FALSE(matches("*a*a*a*a*a*a*a*a*a*a*a*a*b", name.c_str()));
  EXPECT_TRUE(matches("*a*a*a*a*a*a*a*a*a*a*a*a*", name.c_str()));
  // At the cost the test's name allows, this is about 1000 pattern characters times 2000 name
  // characters, or two million steps.
  std::string many;
  for (int k = 0; k < 500; ++k) many += "*a";
  EXPECT_FALSE(matches((many + "*b").c_str(), std::string(2000, 'a').c_str()));
}

// A workspace in a directory of its own, removed at the test's end.
class MemberGlobTest : public ::testing::Test {
 protected:
  // The directory carries the test's name, so different tests of this fixture do not share one. It
  // is cleared first because a run that was killed never reached TearDown.
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("quillmark-glob-") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The package is named after the last component of its path, so `tools/leaf` and `leaf` are both
  // called `leaf`; `relative` must not end in `/`, which would leave the name empty.
  void package(const std::string& relative) const {
    fs::create_directories(dir_ / relative);
    std::string name = fs::path(relative).filename().string();
    std::ofstream(dir_ / relative / "Cargo.toml") << "[package]\nname = \"" << name << "\"\n";
  }

  // The members' directories, relative to the root, for a `members` list.
  std::vector<std::string> members(const std::string& list, std::string* error = nullptr) const {
    // Each call replaces the root manifest, so one test can try many lists over the same packages.
    // `list` is pasted in as TOML and brings its own quotes. The stream is a temporary, closed at
    // the end of this statement, before the manifest is read.
    std::ofstream(dir_ / "Cargo.toml") << "[workspace]\nmembers = [" << list << "]\n";
    Workspace w;
    std::string message;
    bool found = find_workspace((dir_ / "Cargo.toml").string(), w, message);
    if (error != nullptr) *error = message;
    // Passing `error` states that the lookup must fail; leaving it out states that it must
    // succeed.
    EXPECT_EQ(found, error == nullptr) << message;
    std::vector<std::string> out;
    for (const Manifest& m : w.members) {
      // The relative path is worked out from the text alone, so `m.dir` has to begin with `dir_`
      // as spelled here. The order of `w.members` is kept, and the tests compare it.
      out.push_back(fs::path(m.dir).lexically_relative(dir_).generic_string());
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(MemberGlobTest, FindsTheMembersThatEachFormOfPatternNames) {
  for (const char* p : {"crates/alpha", "crates/beta", "crates/gamma", "crates/deep/x/leaf",
                        "tools/leaf", "leaf", "crates/.hidden"}) {
    package(p);
  }
  fs::create_directories(dir_ / "crates/empty");
  using List = std::vector<std::string>;
  // In the walk a `*` stays within one component, so `crates/deep/x/leaf` is not found, but it
  // does take the leading dot of `.hidden`.
  EXPECT_EQ(members("\"crates/*\""),
            (List{"crates/.hidden", "crates/alpha", "crates/beta", "crates/gamma"}));
  EXPECT_EQ(members("\"crates/[ab]*\""), (List{"crates/alpha", "crates/beta"}));
  EXPECT_EQ(members("\"crates/[!ab]*\""), (List{"crates/.hidden", "crates/gamma"}));
  EXPECT_EQ(members("\"crates/?eta\", \"crates/gamm?\""), (List{"crates/beta", "crates/gamma"}));
  // `**` may span no directory at all, which is how the `leaf` at the root is found.
  EXPECT_EQ(members("\"**/leaf\""), (List{"crates/deep/x/leaf", "leaf", "tools/leaf"}));
  EXPECT_EQ(members("\"crates/**/leaf\""), (List{"crates/deep/x/leaf"}));
  EXPECT_EQ(members("\"crates/*/\", \"crates/alpha\""),
            (List{"crates/.hidden", "crates/alpha", "crates/beta", "crates/gamma"}));
}

TEST_F(MemberGlobTest, NamesEachMemberOnceHoweverItsPathIsWritten) {
  package("crates/alpha");
  package("crates/beta");
  // Four spellings, with `./`, `..`, a trailing `/` and a glob, come down to two members. The call
  // also leaves behind the root manifest that the lookup below depends on.
  EXPECT_EQ(
      members("\"crates/alpha\", \"./crates/alpha\", \"crates/beta/../alpha/\", \"crates/*\""),
      (std::vector<std::string>{"crates/alpha", "crates/beta"}));
  // A member's manifest named through `..` is that member's, in its
  // workspace, not a package of its own.
  Workspace w;
  std::string error;
  ASSERT_TRUE(find_workspace((dir_ / "crates/beta/../alpha/Cargo.toml").string(), w, error))
      << error;
  EXPECT_EQ(fs::path(w.root), dir_);
  // Fatal checks, because the last line indexes both lists: `selected` holds positions in
  // `members`.
  ASSERT_EQ(w.members.size(), 2u);
  ASSERT_EQ(w.selected.size(), 1u);
  EXPECT_EQ(w.members[w.selected[0]].name, "alpha");
}

TEST_F(MemberGlobTest, WalksAManyStarredPatternOverALongNameAtOnce) {
  package("m/" + std::string(40, 'a'));
  package("m/" + std::string(39, 'a') + "b");
  // Only the name ending in `b` matches. The one of 40 `a`s is the costly refusal, met here
  // through the directory walk.
  EXPECT_EQ(members("\"m/*a*a*a*a*a*a*a*a*a*a*a*a*b\""),
            (std::vector<std::string>{"m/" + std::string(39, 'a') + "b"}));
}

TEST_F(MemberGlobTest, RefusesAMalformedPatternAsCargoDoes) {
  std::string error;
  members("\"crates/a***\"", &error);
  // The pattern is joined to the workspace root before it is parsed, so the message quotes the
  // whole path and counts its position from there. For `a***` that is the third star, the last
  // character.
  const std::string whole = (dir_ / "crates/a***").string();
  EXPECT_EQ(error, "could not parse pattern `" + whole +
                       "`\n\nCaused by:\n  Pattern syntax error near position " +
                       std::to_string(whole.size() - 1) +
                       ": wildcards are either regular `*` or recursive `**`");
}

}  // namespace
}  // namespace qm::tools
