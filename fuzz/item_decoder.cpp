/*
 * Turns the fuzzer's bytes into the token buffer of one Rust item, mostly following the grammar
 * but with stray trees and wrong forms mixed in. Generator descends through the grammar, asks
 * Choices for a byte wherever the rule branches, and writes the result through Emitter. The byte
 * cursor moves forward only, so adding, removing or reordering a pick changes what saved inputs
 * decode to. Growth is held back from two sides: spent bytes make picks return 0, and Emitter's
 * token count makes repetition stop. decode_item makes one pass and moves the finished buffer out.
 */
#include "item_decoder.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qm::fuzz {
namespace {

// Beyond this the decoder stops growing the item: the fuzzer's time goes to
// shapes, not to sheer size, which the benchmarks cover.
constexpr std::size_t kTokenBudget = 20000;
// Rules that carry a depth stop nesting here: a tree becomes a leaf, a type becomes a path, and a
// path drops its generic arguments. deep_nesting goes beyond it on purpose.
constexpr int kMaxDepth = 5;

// A forward cursor over bytes that it does not own, so the fuzzer's data has to outlive it and the
// views that bytes() returns.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // A value in [0, n); 0 once the bytes are spent, which is always the
  // shortest form of a rule.
  std::uint32_t pick(std::uint32_t n) {
    // A choice with one possible outcome uses up no byte.
    if (n <= 1 || pos_ >= size_) return 0;
    // One byte decides, so a byte of 200 with n = 12 gives 8. With n above 256 the values past 255
    // could not be reached, which limits the size of the pools and the number of cases.
    return data_[pos_++] % n;
  }
  // True one time in n, never once the bytes are spent.
  bool one_in(std::uint32_t n) { return pos_ < size_ && pick(n) == 0; }
  bool spent() const { return pos_ >= size_; }
  // The first byte picks a length and the bytes after it are the content. With max = 8, a byte of
  // 23 gives 23 % 9 = 5, cut down to what is left. pick never moves past the end, so the
  // subtraction cannot go below zero.
  std::string_view bytes(std::size_t max) {
    std::size_t n = pick(static_cast<std::uint32_t>(max + 1));
    if (n > size_ - pos_) n = size_ - pos_;
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Builds the flat layout in which a group comes before its contents. Where a group ends is not
// known when it opens, so its index waits in open_ until close() fills in the end. Each close()
// needs an open() before it.
class Emitter {
 public:
  void ident(std::string_view text) {
    // The flag is derived from the text, so the two cannot disagree.
    const bool raw = text.size() > 2 && text.substr(0, 2) == "r#";
    push(TokenKind::Ident, raw ? kRawIdent : 0, text);
  }
  void punct(char c, Spacing spacing = Spacing::Alone) {
    push(TokenKind::Punct, static_cast<std::uint8_t>(spacing), std::string_view(&c, 1));
  }
  // Splits an operator into single characters, joint except for the last: "::" becomes a joint
  // colon followed by one that stands alone.
  void op(std::string_view chars) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
      punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone);
    }
  }
  // As the adapter sends it: a literal's text only inside a bracket group.
  void literal(std::string_view text) {
    // brackets_ counts the enclosing brackets at any level, so a literal in parentheses inside an
    // attribute keeps its text. Elsewhere the token stays but its text is empty.
    push(TokenKind::Literal, 0, brackets_ > 0 ? text : std::string_view());
  }
  void open(Delimiter d) {
    // Taken before the push, so that it is the index of the group token itself.
    open_.push_back(buffer_.size());
    if (d == Delimiter::Bracket) ++brackets_;
    push(TokenKind::Group, static_cast<std::uint8_t>(d), {});
  }
  void close() {
    Token& group = buffer_.tokens[open_.back()];
    // One past the last token inside. For #[doc = "x"] at the start of the buffer the group has
    // index 1, its contents take 2 to 4, and its end becomes 5.
    group.end = buffer_.size();
    // The group's own token tells whether it was a bracket, so close() needs no argument and
    // nested delimiters keep the count right.
    if (group.delimiter() == Delimiter::Bracket) --brackets_;
    open_.pop_back();
  }
  std::size_t size() const { return buffer_.tokens.size(); }
  TokenBuffer take() {
    while (!open_.empty()) close();
    // Moves the buffer out, so the emitter is finished after this call.
    return std::move(buffer_);
  }

 private:
  void push(TokenKind kind, std::uint8_t flag, std::string_view text) {
    Token t{};
    t.kind = kind;
    t.flag = flag;
    // Read before the text is appended, as the old size is where the new text begins.
    t.text_begin = static_cast<std::uint32_t>(buffer_.text.size());
    t.text_len = static_cast<std::uint32_t>(text.size());
    // Each token's span is its own index, which gives every input token a distinct position below
    // the input's length.
    t.span = buffer_.size();
    // This is the extent of a leaf; for a group close() overwrites it.
    t.end = buffer_.size() + 1;
    buffer_.text.append(text);
    buffer_.tokens.push_back(t);
  }

  TokenBuffer buffer_;
  std::vector<std::uint32_t> open_;
  std::uint32_t brackets_ = 0;
};

// The pool's size comes from the array type, so adding an entry needs no other change. It does
// shift which entry a given byte selects, and the first entry is what spent bytes yield.
template <std::size_t N>
std::string_view one_of(Choices& c, const std::string_view (&pool)[N]) {
  return pool[c.pick(N)];
}

// One pool serves type names, fields, path segments and the free-form item keyword, so keywords,
// raw names and attribute names turn up where they do not belong. The plain name comes first
// because it is the fallback.
constexpr std::string_view kNames[] = {"a",
                                       "b",
                                       "x",
                                       "name",
                                       "value",
                                       "T",
                                       "U",
                                       "K",
                                       "N",
                                       "_0",
                                       "_1",
                                       "formatter",
                                       "Self",
                                       "self",
                                       "Display",
                                       "Debug",
                                       "Sized",
                                       "Option",
                                       "Vec",
                                       "String",
                                       "core",
                                       "fmt",
                                       "std",
                                       "r#type",
                                       "r#match",
                                       "r#fn",
                                       "r#struct",
                                       "r#dyn",
                                       "é",
                                       "Écran",
                                       "_",
                                       "message",
                                       "Error",
                                       "inner",
                                       "crate",
                                       "super",
                                       "doc",
                                       "quillmark",
                                       "ignore_extra_doc_attributes",
                                       "prefix_enum_doc_attributes",
                                       "struct",
                                       "enum",
                                       "union",
                                       "pub",
                                       "where",
                                       "for",
                                       "const",
                                       "dyn",
                                       "impl",
                                       "fn",
                                       "as",
                                       "mut",
                                       "static",
                                       "unsafe",
                                       "extern",
                                       "in",
                                       "ref",
                                       "type",
                                       "match",
                                       "write",
                                       "unreachable",
                                       "Fn",
                                       "Iterator",
                                       "Item",
                                       "r#union",
                                       "allow",
                                       "derive"};

// Stored without the quote, which lifetime() sends as a token of its own.
constexpr std::string_view kLifetimes[] = {"a", "b", "static", "_", "de"};

// Pieces of a message: plain text, every shape of placeholder the shorthand
// must handle or leave alone, braces escaped and not, escapes, multi-byte
// characters, line continuations.
constexpr std::string_view kPieces[] = {"text",
                                        " ",
                                        "Hello",
                                        "{name}",
                                        "{a}",
                                        "{0}",
                                        "{1}",
                                        "{x:?}",
                                        "{:?}",
                                        "{}",
                                        "{:>8}",
                                        "{0:#x}",
                                        "{{",
                                        "}}",
                                        "{",
                                        "}",
                                        "\\n",
                                        "\\\"",
                                        "\\\\",
                                        "\\t",
                                        "\\u{1F600}",
                                        "\\x41",
                                        "\\0",
                                        "\\'",
                                        "é",
                                        "😀",
                                        "{r#type}",
                                        "{_}",
                                        "{a.b}",
                                        "{1$}",
                                        "{:1$}",
                                        "{:.*}",
                                        "{self}",
                                        "{Self}",
                                        "{é}",
                                        "\\\n    ",
                                        "\n",
                                        "\r\n",
                                        "{a:{b}}",
                                        "{:0}",
                                        "{0x}",
                                        "{00}",
                                        "{99999999999999999999999}",
                                        "{a",
                                        " {",
                                        "{ a }",
                                        "{{a}}",
                                        "{\\u{41}}",
                                        "{_1}",
                                        "{a:}",
                                        "{:}",
                                        "{0:?}{0}",
                                        "{value:>width$}",
                                        "{4294967296}",
                                        "\"",
                                        "'"};

// The long number is 2 to the power 64, one more than a u64 can hold.
constexpr std::string_view kNumbers[] = {
    "0",     "1",     "42",  "0x1F", "1u8",    "1_000", "0b101",
    "0o7",   "255u8", "1.5", "1e3",  "1.0f32", "2.",    "18446744073709551616",
    "1usize"};

// Characters, bytes, byte strings and a C string: valid literals that are not ordinary strings,
// for places such as a doc attribute that expect one.
constexpr std::string_view kOtherLiterals[] = {"'a'",        "'\\n'",  "'😀'",       "b'a'",
                                               "b\"bytes\"", "c\"c\"", "br\"raw\"", "'\\u{41}'"};

// Each method writes one grammar rule and leaves every group it opened closed again. It works
// through references, so the Choices and the Emitter have to outlive it.
class Generator {
 public:
  Generator(Choices& c, Emitter& e) : c_(c), e_(e) {}

  void item() {
    // The count is drawn once, when the loop starts, and then runs down; the other repetitions
    // here work the same way, which lets n > 1 mean that another element follows.
    for (std::uint32_t n = first_attr_count(); n > 0; --n) attribute();
    visibility();
    chaos();
    // Of the eight values three give a struct, three an enum and one a union. Spent bytes land on
    // the struct.
    switch (c_.pick(8)) {
      case 0:
      case 1:
      case 2:
        e_.ident("struct");
        name_and_generics();
        struct_body();
        break;
      case 3:
      case 4:
      case 5:
        e_.ident("enum");
        name_and_generics();
        maybe_where();
        variants();
        break;
      case 6:
        e_.ident("union");
        name_and_generics();
        maybe_where();
        named_fields();
        break;
      default:
        // Any name from the pool stands in for the item keyword, followed by one arbitrary tree,
        // which exercises the derive on items that are no type definition.
        e_.ident(one_of(c_, kNames));
        name_and_generics();
        tree(0);
        break;
    }
    while (c_.one_in(12)) tree(0);
  }

 private:
  // A soft limit, tested between rules: a rule that has begun still finishes, so the buffer can
  // end somewhat above the budget.
  bool exhausted() const { return e_.size() > kTokenBudget; }

  // The result runs from 0 to max inclusive, hence the + 1. Past the budget it is 0 and takes no
  // byte, so repetitions there stay empty.
  std::uint32_t count(std::uint32_t max) { return exhausted() ? 0 : c_.pick(max + 1); }

  // Most interesting items carry a doc comment, so the empty attribute list
  // is not the default.
  std::uint32_t first_attr_count() { return c_.spent() ? 1 : c_.pick(6); }

  // A token tree where the rule wanted something else, now and then.
  void chaos() {
    // Starting one level short of the limit lets the stray tree be a group, but one that holds
    // leaves alone.
    if (c_.one_in(24)) tree(kMaxDepth - 1);
  }

  void name() { e_.ident(one_of(c_, kNames)); }

  void lifetime() {
    // The quote is joint with the name after it, which is how a procedural macro receives a
    // lifetime.
    e_.punct('\'', Spacing::Joint);
    e_.ident(one_of(c_, kLifetimes));
  }

  void string_literal() {
    // Picked before the pieces because raw strings must filter them. Kinds 0 to 11 are ordinary
    // strings, 12 and 13 raw, 14 has a suffix and 15 is arbitrary text.
    const std::uint32_t kind = c_.pick(16);
    std::string body;
    const bool raw = kind == 12 || kind == 13;
    for (std::uint32_t n = count(6); n > 0; --n) {
      std::string_view piece = one_of(c_, kPieces);
      // A raw string has no escapes, so a backslash piece would change its meaning and a bare
      // quote would end the r"..." form early. Such pieces are skipped, which can leave fewer than
      // were counted.
      if (raw && (piece.find('\\') != std::string_view::npos || piece == "\"")) continue;
      // Escaped here, or the quote would close the literal in the middle of the message.
      if (!raw && piece == "\"") piece = "\\\"";
      body.append(piece);
    }
    std::string text;
    switch (kind) {
      case 12:
        text = "r\"" + body + "\"";
        break;
      case 13:
        text = "r#\"" + body + "\"#";
        break;
      case 14:
        text = "\"" + body + "\"suffix";
        break;
      case 15:
        // Text the compiler would never send: the core must still cope.
        text = std::string(c_.bytes(8));
        break;
      default:
        text = "\"" + body + "\"";
        break;
    }
    e_.literal(text);
  }

  void literal() {
    switch (c_.pick(6)) {
      case 0:
        e_.literal(one_of(c_, kNumbers));
        break;
      case 1:
        e_.literal(one_of(c_, kOtherLiterals));
        break;
      default:
        string_literal();
        break;
    }
  }

  void tree(int depth) {
    // The condition covers both limits. Past either one, pick(3) cannot reach the group case,
    // which is what ends the recursion; otherwise two values in five open a group.
    switch (depth >= kMaxDepth || exhausted() ? c_.pick(3) : c_.pick(5)) {
      case 0:
        name();
        break;
      case 1: {
        e_.punct(kPunctChars[c_.pick(kPunctChars.size())],
                 c_.pick(2) ? Spacing::Joint : Spacing::Alone);
        break;
      }
      case 2:
        literal();
        break;
      default:
        e_.open(static_cast<Delimiter>(c_.pick(4)));
        for (std::uint32_t n = count(4); n > 0; --n) tree(depth + 1);
        e_.close();
        break;
    }
  }

  // Five of the twelve values give a plain doc attribute, 0 among them, so short inputs still
  // carry a message. The rest cover the derive's own attributes, foreign ones and arbitrary
  // contents.
  void attribute() {
    e_.punct('#');
    if (c_.one_in(16)) e_.punct('!');
    e_.open(Delimiter::Bracket);
    switch (c_.pick(12)) {
      case 4:
        e_.ident("doc");
        e_.punct('=');
        // Wraps the string in an invisible group, the form it has when a macro passes it on as a
        // captured fragment.
        e_.open(Delimiter::None);
        string_literal();
        e_.close();
        break;
      case 5:
      case 6:
        override_attribute();
        break;
      case 7:
        e_.ident("ignore_extra_doc_attributes");
        // The attribute is normally a bare word; one time in four it gets arguments it does not
        // normally have.
        if (c_.one_in(4)) trees_in(Delimiter::Parenthesis);
        break;
      case 8:
        e_.ident("prefix_enum_doc_attributes");
        if (c_.one_in(4)) e_.punct('=');
        break;
      case 9:
        other_attribute();
        break;
      case 10:
        // The count may be 0, which leaves an empty pair of brackets.
        for (std::uint32_t n = count(3); n > 0; --n) tree(1);
        break;
      default:
        e_.ident("doc");
        e_.punct('=');
        // Now and then the value may be a number or a character, as in #[doc = 42].
        if (c_.one_in(10)) {
          literal();
        } else {
          string_literal();
        }
        break;
    }
    e_.close();
  }

  // Values 4 and 5 give the usual form, one string in parentheses, with an occasional square
  // bracket or invisible group as a variation. The others give an equals sign, no argument, two
  // strings or arbitrary trees.
  void override_attribute() {
    e_.ident("quillmark");
    switch (c_.pick(6)) {
      case 0:
        e_.punct('=');
        string_literal();
        break;
      case 1:
        break;
      case 2:
        e_.open(Delimiter::Parenthesis);
        string_literal();
        e_.punct(',');
        string_literal();
        e_.close();
        break;
      case 3:
        trees_in(Delimiter::Parenthesis);
        break;
      default:
        e_.open(c_.one_in(6) ? Delimiter::Bracket : Delimiter::Parenthesis);
        if (c_.one_in(8)) {
          e_.open(Delimiter::None);
          string_literal();
          e_.close();
        } else {
          string_literal();
        }
        e_.close();
        break;
    }
  }

  // Attributes that carry no message for the derive. #[doc(hidden)] matters most, since it starts
  // with the same word as a doc comment but has no text.
  void other_attribute() {
    switch (c_.pick(4)) {
      case 0:
        e_.ident("derive");
        e_.open(Delimiter::Parenthesis);
        e_.ident("Debug");
        e_.close();
        break;
      case 1:
        e_.ident("doc");
        e_.open(Delimiter::Parenthesis);
        e_.ident("hidden");
        e_.close();
        break;
      case 2:
        path(1);
        e_.punct('=');
        literal();
        break;
      default:
        path(1);
        trees_in(Delimiter::Parenthesis);
        break;
    }
  }

  // The trees start at depth 2, so inside this group at most three more levels of groups can nest
  // before the limit of 5.
  void trees_in(Delimiter d) {
    e_.open(d);
    for (std::uint32_t n = count(3); n > 0; --n) tree(2);
    e_.close();
  }

  // Values 5 to 7 write nothing. Spent bytes give pub.
  void visibility() {
    switch (c_.pick(8)) {
      case 0:
      case 1:
        e_.ident("pub");
        break;
      case 2:
        e_.ident("pub");
        e_.open(Delimiter::Parenthesis);
        if (c_.one_in(3)) {
          e_.ident("in");
          path(1);
        } else {
          e_.ident(c_.pick(2) ? "crate" : "super");
        }
        e_.close();
        break;
      case 3:
        // How `$v:vis` reaches a derive from a macro.
        e_.open(Delimiter::None);
        // Without the keyword the group stays empty, which is how an absent visibility looks when
        // a macro passes it on.
        if (c_.pick(2)) e_.ident("pub");
        e_.close();
        break;
      case 4:
        e_.ident("crate");
        break;
      default:
        break;
    }
  }

  void name_and_generics() {
    name();
    if (c_.one_in(3)) generics();
  }

  // A count of 0 yields the empty list <>. Commas separate the parameters, and one time in three
  // another follows the last.
  void generics() {
    e_.punct('<');
    for (std::uint32_t n = count(4); n > 0; --n) {
      generic_param();
      if (n > 1 || c_.one_in(3)) e_.punct(',');
    }
    e_.punct('>');
  }

  // Lifetime, const and type parameters are drawn independently, so a lifetime may follow a type
  // and a name may occur twice.
  void generic_param() {
    if (c_.one_in(8)) attribute();
    switch (c_.pick(4)) {
      case 0:
        lifetime();
        if (c_.pick(2)) {
          e_.punct(':');
          // A count of 0 leaves a colon with no bounds after it, as in 'a: on its own.
          for (std::uint32_t n = count(2); n > 0; --n) {
            lifetime();
            if (n > 1) e_.punct('+');
          }
        }
        break;
      case 1:
        e_.ident("const");
        name();
        e_.punct(':');
        type(1);
        if (c_.one_in(3)) {
          e_.punct('=');
          expr(1);
        }
        break;
      default:
        name();
        if (c_.pick(2)) {
          e_.punct(':');
          bounds(1);
        }
        if (c_.one_in(4)) {
          e_.punct('=');
          type(1);
        }
        break;
    }
  }

  void bounds(int depth) {
    for (std::uint32_t n = count(3); n > 0; --n) {
      bound(depth);
      // Besides separating bounds, a plus may trail after the last one.
      if (n > 1 || c_.one_in(6)) e_.punct('+');
    }
  }

  // Covers the relaxed, lifetime, higher-ranked, parenthesised and ~const forms, with two values
  // in seven left for a plain path. Paths go one level deeper because their generic arguments can
  // contain further types.
  void bound(int depth) {
    switch (c_.pick(7)) {
      case 0:
        e_.punct('?');
        e_.ident("Sized");
        break;
      case 1:
        lifetime();
        break;
      case 2:
        for_lifetimes();
        path(depth + 1);
        break;
      case 3:
        e_.open(Delimiter::Parenthesis);
        path(depth + 1);
        e_.close();
        break;
      case 4:
        e_.punct('~');
        e_.ident("const");
        path(depth + 1);
        break;
      default:
        path(depth + 1);
        break;
    }
  }

  void for_lifetimes() {
    e_.ident("for");
    e_.punct('<');
    lifetime();
    e_.punct('>');
  }

  void maybe_where() {
    if (c_.one_in(3)) where_clause();
  }

  // A count of 0 leaves the word where with no predicates, which Rust accepts.
  void where_clause() {
    e_.ident("where");
    for (std::uint32_t n = count(3); n > 0; --n) {
      switch (c_.pick(4)) {
        case 0:
          lifetime();
          e_.punct(':');
          lifetime();
          break;
        case 1:
          // Writes the for<'a> prefix and then falls through to an ordinary type predicate, so the
          // two cases share the rest.
          for_lifetimes();
          [[fallthrough]];
        default:
          type(1);
          e_.punct(':');
          bounds(1);
          break;
      }
      if (n > 1 || c_.pick(2)) e_.punct(',');
    }
  }

  void path(int depth) {
    if (c_.one_in(6)) e_.op("::");
    // The 1 stays outside count(), so a path has at least one segment even when the budget is used
    // up.
    for (std::uint32_t n = 1 + count(2); n > 0; --n) {
      name();
      // Paths, generic arguments and types call each other in a circle; this depth test together
      // with the + 1 breaks it.
      if (depth < kMaxDepth && c_.one_in(4)) generic_args(depth + 1);
      if (n > 1) e_.op("::");
    }
  }

  void generic_args(int depth) {
    if (c_.one_in(4)) {
      // Fn(A, B) -> C
      e_.open(Delimiter::Parenthesis);
      for (std::uint32_t n = count(2); n > 0; --n) {
        type(depth);
        if (n > 1) e_.punct(',');
      }
      e_.close();
      if (c_.pick(2)) {
        e_.op("->");
        type(depth);
      }
      return;
    }
    // Puts the optional :: before the angle bracket, as in Vec::<T>.
    if (c_.one_in(4)) e_.op("::");
    e_.punct('<');
    for (std::uint32_t n = count(3); n > 0; --n) {
      switch (c_.pick(5)) {
        case 0:
          lifetime();
          break;
        case 1:
          e_.literal(one_of(c_, kNumbers));
          break;
        case 2:
          name();
          e_.punct('=');
          type(depth);
          break;
        default:
          type(depth);
          break;
      }
      if (n > 1) e_.punct(',');
    }
    // The compiler hands `>>` as a joint pair.
    e_.punct('>', c_.pick(2) ? Spacing::Joint : Spacing::Alone);
  }

  // May put a stray tree in front of the type. At the depth limit or past the budget it settles
  // for a path; elsewhere three of the fourteen values do so as well, and the others each build a
  // special form.
  void type(int depth) {
    chaos();
    if (depth >= kMaxDepth || exhausted()) {
      path(depth);
      return;
    }
    switch (c_.pick(14)) {
      case 0:
        e_.punct('&');
        if (c_.pick(2)) lifetime();
        if (c_.pick(2)) e_.ident("mut");
        type(depth + 1);
        break;
      case 1:
        e_.open(Delimiter::Parenthesis);
        for (std::uint32_t n = count(3); n > 0; --n) {
          type(depth + 1);
          if (n > 1 || c_.pick(2)) e_.punct(',');
        }
        e_.close();
        break;
      case 2:
        e_.open(Delimiter::Bracket);
        type(depth + 1);
        if (c_.pick(2)) {
          e_.punct(';');
          expr(depth + 1);
        }
        e_.close();
        break;
      case 3:
        e_.ident("fn");
        // Reuses the argument rule, so fn is followed either by parentheses with an optional
        // return type or, wrongly for Rust, by angle brackets.
        generic_args(depth + 1);
        break;
      case 4:
        e_.ident(c_.pick(2) ? "dyn" : "impl");
        bounds(depth + 1);
        break;
      case 5:
        e_.open(Delimiter::None);
        type(depth + 1);
        e_.close();
        break;
      case 6:
        e_.punct('*');
        e_.ident(c_.pick(2) ? "const" : "mut");
        type(depth + 1);
        break;
      case 7:
        if (c_.pick(2)) {
          e_.punct('!');
        } else {
          e_.ident("_");
        }
        break;
      case 8:
        e_.punct('<');
        type(depth + 1);
        e_.ident("as");
        path(depth + 1);
        e_.punct('>');
        e_.op("::");
        name();
        break;
      case 9:
        path(depth);
        e_.punct('!');
        trees_in(static_cast<Delimiter>(c_.pick(3)));
        break;
      case 10:
        deep_nesting();
        break;
      default:
        path(depth);
        break;
    }
  }

  // Nesting far past any sane depth, built without recursion so that the
  // decoder itself never runs out of stack.
  void deep_nesting() {
    // Multiplying two bytes reaches far beyond what one could: a left pick of 10 and a right pick
    // of 99 give 1 + 10 * 100 = 1001 levels, and the largest result is 1 + 255 * 256 = 65281.
    const std::uint32_t levels = 1 + c_.pick(256) * (1 + c_.pick(256));
    const bool none = c_.pick(2);
    std::uint32_t opened = 0;
    // Allows 80000 tokens instead of the usual 20000, since one level costs one token and the
    // deepest nesting would not fit otherwise. The limit may stop it early, so opened records how
    // many groups really exist.
    for (; opened < levels && e_.size() < kTokenBudget * 4; ++opened) {
      e_.open(none ? Delimiter::None : Delimiter::Parenthesis);
    }
    name();
    // Closes exactly the groups opened above and leaves those of the callers open.
    for (; opened > 0; --opened) e_.close();
  }

  void expr(int depth) {
    chaos();
    // Past the limits pick(2) leaves a number or a path, so the recursive cases are out of reach.
    switch (depth >= kMaxDepth || exhausted() ? c_.pick(2) : c_.pick(7)) {
      case 0:
        e_.literal(one_of(c_, kNumbers));
        break;
      case 1:
        path(depth);
        break;
      case 2:
        e_.punct('-');
        e_.literal(one_of(c_, kNumbers));
        break;
      case 3:
        e_.open(Delimiter::Brace);
        expr(depth + 1);
        e_.close();
        break;
      case 4:
        e_.open(c_.pick(2) ? Delimiter::None : Delimiter::Parenthesis);
        expr(depth + 1);
        e_.close();
        break;
      case 5:
        expr(depth + 1);
        // Here < is a comparison, in places where a reader that counts angle brackets could take
        // it for the start of generic arguments.
        e_.punct(c_.pick(2) ? '+' : '<');
        expr(depth + 1);
        break;
      default:
        tree(depth);
        break;
    }
  }

  // Shared by named and tuple fields: up to two attributes, then a visibility, in the order Rust
  // expects.
  void field_prefix() {
    for (std::uint32_t n = count(2); n > 0; --n) attribute();
    visibility();
  }

  void named_fields() {
    e_.open(Delimiter::Brace);
    for (std::uint32_t n = count(4); n > 0; --n) {
      field_prefix();
      name();
      e_.punct(':');
      type(1);
      if (n > 1 || c_.pick(2)) e_.punct(',');
    }
    e_.close();
  }

  void unnamed_fields() {
    e_.open(Delimiter::Parenthesis);
    for (std::uint32_t n = count(4); n > 0; --n) {
      field_prefix();
      type(1);
      if (n > 1 || c_.pick(2)) e_.punct(',');
    }
    e_.close();
  }

  // The where clause moves with the form: before the braces for named fields, but after the
  // parentheses and before the semicolon for a tuple struct.
  void struct_body() {
    switch (c_.pick(3)) {
      case 0:
        maybe_where();
        named_fields();
        break;
      case 1:
        unnamed_fields();
        maybe_where();
        e_.punct(';');
        break;
      default:
        maybe_where();
        e_.punct(';');
        break;
    }
  }

  void variants() {
    e_.open(Delimiter::Brace);
    for (std::uint32_t n = count(6); n > 0; --n) {
      // Up to three attributes, or one when the bytes are spent, so that a variant reached at the
      // end of the input still has a message.
      for (std::uint32_t a = c_.spent() ? 1 : c_.pick(4); a > 0; --a) attribute();
      chaos();
      name();
      // Half of the values leave a unit variant; the other two give named or tuple fields.
      switch (c_.pick(4)) {
        case 0:
          named_fields();
          break;
        case 1:
          unnamed_fields();
          break;
        default:
          break;
      }
      // A discriminant may follow a variant of any shape, including one with fields.
      if (c_.one_in(5)) {
        e_.punct('=');
        expr(1);
      }
      if (n > 1 || c_.pick(2)) e_.punct(',');
    }
    e_.close();
  }

  Choices& c_;
  Emitter& e_;
};

}  // namespace

// With no bytes at all this gives #[doc = ""] pub struct a {}: one attribute by default, then the
// first choice of each rule and no repetitions. The result owns its text, so the input may be
// released afterwards.
TokenBuffer decode_item(const std::uint8_t* data, std::size_t size) {
  Choices choices(data, size);
  Emitter emitter;
  Generator(choices, emitter).item();
  return emitter.take();
}

}  // namespace qm::fuzz
