// Each contract check of the containers ends the process with a message
// that names the container and the index or state: one row per check.
#include <gtest/gtest.h>

#include "syntax/error.hpp"
#include "syntax/optional.hpp"
#include "syntax/str.hpp"
#include "syntax/vec.hpp"

namespace qm {
namespace {

// A pointer that the compiler cannot see to be null, so that the call is
// made rather than diagnosed.
const char* volatile no_text = nullptr;

// `breach` is a plain function pointer, which lambdas without captures convert to. `message` is
// used as a regular expression, so literal parentheses in it are escaped.
struct Breach {
  const char* name;
  void (*breach)();
  const char* message;
};

// Size 2 makes index 2 the first one out of range.
Vec<int> two() { return Vec<int>{1, 2}; }

// Nothing is breached while the table is built; a lambda's body runs when the test calls it.
// Accessors with const and non-const forms have a row for each, because a check in one overload
// says nothing about the other.
const Breach kBreaches[] = {
    {"Vec index", [] { (void)two()[2]; }, "Vec index 2 out of range for size 2"},
    {"Vec index, const",
     [] {
       // The const object selects the const overload of the index operator.
       const Vec<int> v = two();
       (void)v[5];
     },
     "Vec index 5 out of range for size 2"},
    {"Vec index in capacity",
     [] {
       Vec<int> v = two();
       // Index 3 now lies within the reserved capacity but beyond the size, so a check made
       // against capacity would let it pass.
       v.reserve(8);
       (void)v[3];
     },
     "Vec index 3 out of range for size 2"},
    {"Vec front", [] { (void)Vec<int>().front(); }, "Vec front\\(\\) of an empty array"},
    {"Vec front, const",
     [] {
       const Vec<int> v;
       (void)v.front();
     },
     "Vec front\\(\\) of an empty array"},
    {"Vec back", [] { (void)Vec<int>().back(); }, "Vec back\\(\\) of an empty array"},
    {"Vec back, const",
     [] {
       const Vec<int> v;
       (void)v.back();
     },
     "Vec back\\(\\) of an empty array"},
    {"Vec pop_back", [] { Vec<Str>().pop_back(); }, "Vec pop_back\\(\\) of an empty array"},
    {"Vec insert",
     [] {
       Vec<int> v = two();
       // Position 2, the end, would be a valid place to insert; 3 is the first that exceeds the
       // size.
       v.insert(v.begin() + 3, 0);
     },
     "Vec insert position 3 exceeds size 2"},
    {"StrView from null", [] { (void)StrView(no_text); }, "StrView made from a null pointer"},
    {"StrView index", [] { (void)StrView("ab")[2]; }, "StrView index 2 out of range for size 2"},
    {"StrView front", [] { (void)StrView().front(); }, "StrView front\\(\\) of an empty view"},
    {"StrView back", [] { (void)StrView().back(); }, "StrView back\\(\\) of an empty view"},
    {"StrView remove_prefix", [] { StrView("ab").remove_prefix(3); },
     "StrView remove_prefix count 3 exceeds size 2"},
    {"StrView remove_suffix", [] { StrView("ab").remove_suffix(4); },
     "StrView remove_suffix count 4 exceeds size 2"},
    {"Str index", [] { (void)Str("abc")[3]; }, "Str index 3 out of range for size 3"},
    {"Str front", [] { (void)Str().front(); }, "Str front\\(\\) of an empty string"},
    {"Str back", [] { (void)Str().back(); }, "Str back\\(\\) of an empty string"},
    {"Str pop_back", [] { Str().pop_back(); }, "Str pop_back\\(\\) of an empty string"},
    {"Str insert", [] { Str("ab").insert(3, "x"); }, "Str insert position 3 exceeds size 2"},
    {"Optional *", [] { (void)*Optional<Str>(); }, "Optional dereferenced without a value"},
    {"Optional *, const",
     [] {
       const Optional<Str> none;
       (void)*none;
     },
     "Optional dereferenced without a value"},
    {"Optional ->", [] { (void)Optional<Str>()->size(); }, "Optional dereferenced without a value"},
    {"Optional ->, const",
     [] {
       const Optional<Str> none;
       (void)none->size();
     },
     "Optional dereferenced without a value"},
    {"Result value", [] { (void)Result<Str>(error_at(0, Str("e"))).value(); },
     "Result value\\(\\) of an error"},
    {"Result value, const",
     [] {
       // Holding an error in a const result reaches the const value().
       const Result<Str> failed(error_at(0, Str("e")));
       (void)failed.value();
     },
     "Result value\\(\\) of an error"},
    {"Result error", [] { (void)Result<Str>(Str("v")).error(); }, "Result error\\(\\) of a value"},
    {"Result error, const",
     [] {
       // The mirror case: a const result holding a value, asked for its error.
       const Result<Str> made(Str("v"));
       (void)made.error();
     },
     "Result error\\(\\) of a value"},
};

TEST(ContainerChecks, EachBreachAbortsNamingIt) {
#if defined(QM_CHECKS)
  // The threadsafe style runs the test binary afresh for each death test instead of continuing in
  // a forked copy, at the cost of speed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Breach& b : kBreaches) {
    SCOPED_TRACE(b.name);
    // The call runs in a child process, which must die with a matching message on its standard
    // error; the parent then goes on to the next row. The trace adds the row's name to a failure.
    EXPECT_DEATH(b.breach(), std::string("quillmark: ") + b.message);
  }
#else
  // The breaches are not run in this build, where a call might simply continue with undefined
  // behavior.
  GTEST_SKIP() << "built without QM_CHECKS";
#endif
}

}  // namespace
}  // namespace qm
