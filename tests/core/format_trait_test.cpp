#include "format_trait.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

std::string unknown_trait(const std::string& format) {
  const TextRange t = find_unknown_format_trait(format.data(), format.data() + format.size());
  return std::string(t.begin, t.end);
}

struct TraitCase {
  const char* format;
  // The unknown trait reported, or "" for none.
  const char* trait;
};

// Each expectation was checked against the compiler's own reading of the
// string in `format!`.
TEST(FindUnknownFormatTrait, ReadsTheSpecAsTheCompilerDoes) {
  const TraitCase cases[] = {
      // Every known trait, alone and after each other part of a spec.
      {"{} {:?} {:x?} {:X?} {:x} {:X} {:o} {:b} {:e} {:E} {:p}", ""},
      {"{0:+#08.3e} {a:-<8} {:^5$.*} {x:>width$.prec$?} {:0$x} {:#?}", ""},
      {"{:q}", "q"},
      {"{x:q} {0:q}", "q"},
      {"{:ee} {:pp}", "ee"},
      {"{:?} then {:Q} then {:w}", "Q"},
      // A word that is no `name$` count is read again as the trait.
      {"{:abc}", "abc"},
      {"{:5abc}", "abc"},
      {"{:.abc}", "abc"},
      {"{:a$q}", "q"},
      {"{:0$q}", "q"},
      {"{:.*q}", "q"},
      {"{:a$.b$q}", "q"},
      {"{:_q}", "_q"},
      {"{:.}", ""},
      {"{:a$}", ""},
      // Fill: any one character before an alignment, `:` and braces too.
      {"{::>} {:}>5} {:{<5} {:é^9}", ""},
      {"{::<q}", "q"},
      {"{:<<q}", "q"},
      {"{:é>q}", "q"},
      // White space after the argument and before the `}`, Unicode's too.
      {"{x :q}", "q"},
      {"{ :q}", "q"},
      {"{:q }", "q"},
      {"{:e\u3000} {: } {:x\t}", ""},
      // Letters outside ASCII make a trait's name; emoji do not.
      {"{:é}", "é"},
      {"{:日本}", "日本"},
      {"{:e\u0301}", "e\u0301"},
      // Escaped braces are text.
      {"{{:q}} }}{{", ""},
      {"{{{:q}}}", "q"},
  };
  for (const TraitCase& c : cases) EXPECT_EQ(unknown_trait(c.format), c.trait) << c.format;
}

// The compiler reports a syntax fault alone, wherever it stands, and never
// reaches the traits: such a string is left to it.
TEST(FindUnknownFormatTrait, SyntaxFaultsAreLeftToTheCompiler) {
  const char* const faults[] = {
      "{:q} }", "} {:q}",     "{:q} {",  "{:q}{:?é}", "{:q} {x",   "{:xq}",       "{:?q}",
      "{:?x}",  "{:e?}",      "{:x?q}",  "{:+-q}",    "{:>:q}",    "{:::>}",      "{:*q}",
      "{:_}",   "{:_$q}",     "{_:q}",   "{r#x:q}",   "{ 0:q}",    "{: q}",       "{:🎉}",
      "{:é🎉}",  "{:q\u200e}", "{:0$$q}", "{:^^^q}",   "{:\u0301}", "{:q}{:\xff}",
  };
  for (const char* format : faults) EXPECT_EQ(unknown_trait(format), "") << format;
}

}  // namespace
}  // namespace qm
