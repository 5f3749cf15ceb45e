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
      // Each class of characters at its ends, and the characters beside them.
      {"{:q\u0080}", ""},
      {"{:\u0080}", ""},
      {"{:q\u00bf}", ""},
      {"{:\u00bf}", ""},
      {"{:q\u00aa}", "q\u00aa"},
      {"{:\u00aa}", "\u00aa"},
      {"{:q\u00b5}", "q\u00b5"},
      {"{:\u00b5}", "\u00b5"},
      {"{:q\u00b7}", "q\u00b7"},
      {"{:\u00b7}", ""},
      {"{:q\u00ba}", "q\u00ba"},
      {"{:\u00ba}", "\u00ba"},
      {"{:q\u00c0}", "q\u00c0"},
      {"{:\u00c0}", "\u00c0"},
      {"{:q\u00d6}", "q\u00d6"},
      {"{:\u00d6}", "\u00d6"},
      {"{:q\u00d7}", ""},
      {"{:\u00d7}", ""},
      {"{:q\u00d8}", "q\u00d8"},
      {"{:\u00d8}", "\u00d8"},
      {"{:q\u00f6}", "q\u00f6"},
      {"{:\u00f6}", "\u00f6"},
      {"{:q\u00f7}", ""},
      {"{:\u00f7}", ""},
      {"{:q\u00f8}", "q\u00f8"},
      {"{:\u00f8}", "\u00f8"},
      {"{:q\u2000}", "q"},
      {"{:\u2000}", ""},
      {"{:q\u200b}", ""},
      {"{:\u200b}", ""},
      {"{:q\u200c}", "q\u200c"},
      {"{:q\u203e}", ""},
      {"{:\u203e}", ""},
      {"{:q\u203f}", "q\u203f"},
      {"{:q\u2040}", "q\u2040"},
      {"{:q\u2041}", ""},
      {"{:\u2041}", ""},
      {"{:q\u206f}", ""},
      {"{:\u206f}", ""},
      {"{:q\u20a0}", ""},
      {"{:\u20a0}", ""},
      {"{:q\u20cf}", ""},
      {"{:\u20cf}", ""},
      {"{:q\u20d0}", "q\u20d0"},
      {"{:q\u2190}", ""},
      {"{:\u2190}", ""},
      {"{:q\u2bff}", ""},
      {"{:\u2bff}", ""},
      {"{:q\u2c00}", "q\u2c00"},
      {"{:\u2c00}", "\u2c00"},
      {"{:q\U0001f000}", ""},
      {"{:\U0001f000}", ""},
      {"{:q\U0001faff}", ""},
      {"{:\U0001faff}", ""},
      {"{:q\u0300}", "q\u0300"},
      {"{:\u0300}", ""},
      {"{:q\u036f}", "q\u036f"},
      {"{:\u036f}", ""},
      {"{:q\u0370}", "q\u0370"},
      {"{:\u0370}", "\u0370"},
      {"{:q`}", ""},
      {"{:q@}", ""},
      {"{:q[}", ""},
      {"{:q/}", ""},
      {"{:q:}", ""},
      {"{:az_AZ09}", "az_AZ09"},
      {"{:_9}", "_9"},
      {"{:9q}", "q"},
      // Escaped braces are text.
      {"{{:q}} }}{{", ""},
      {"{{{:q}}}", "q"},
  };
  for (const TraitCase& c : cases) EXPECT_EQ(unknown_trait(c.format), c.trait) << c.format;
}

// Without Unicode's identifier tables the scanner takes every character
// outside its classes of symbols as a letter. Beside the classes' ends, the
// compiler refuses these strings as syntax faults, which the scanner reads
// as unknown traits instead: a message that is refused either way, in other
// words.
TEST(FindUnknownFormatTrait, ReadsANameWhereTheCompilerCutsItShort) {
  const TraitCase cases[] = {
      // Beside the classes of symbols: before one, then after one.
      {"{:q\u1fff}", "q\u1fff"},
      {"{:\u1fff}", "\u1fff"},
      {"{:q\u209f}", "q\u209f"},
      {"{:\u209f}", "\u209f"},
      {"{:q\u218f}", "q\u218f"},
      {"{:\u218f}", "\u218f"},
      {"{:q\U0001efff}", "q\U0001efff"},
      {"{:\U0001efff}", "\U0001efff"},
      {"{:q\u2070}", "q\u2070"},
      {"{:\u2070}", "\u2070"},
      {"{:\u20d0}", "\u20d0"},
      {"{:q\U0001fb00}", "q\U0001fb00"},
      {"{:\U0001fb00}", "\U0001fb00"},
      // Just below the combining marks.
      {"{:q\u02ff}", "q\u02ff"},
      {"{:\u02ff}", "\u02ff"},
      // Joiners and connectors, which may only continue a name, also start
      // one; the compiler ends a name before a zero width joiner.
      {"{:\u200c}", "\u200c"},
      {"{:q\u200d}", "q\u200d"},
      {"{:\u200d}", "\u200d"},
      {"{:\u203f}", "\u203f"},
      {"{:\u2040}", "\u2040"},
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
