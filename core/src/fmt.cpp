#include "fmt.hpp"

#include "attr.hpp"
#include "syntax/lang.hpp"
#include "syntax/quote.hpp"
#include "syntax/str.hpp"
#include "syntax/utf8.hpp"
#include "syntax/xid.hpp"

namespace qm {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Names are read whole characters at a time, so that a name never ends
// inside a UTF-8 sequence.
bool starts_ident(StrView cursor) {
  const Char c = char_at(cursor, 0);
  return c.code == '_' || (c.code != kEof && is_xid_start(c.code));
}

// Names the compiler refuses to make raw: a raw identifier token for one of
// them would make the host panic.
bool can_be_raw(StrView name) {
  return name != "_" && name != "self" && name != "Self" && name != "super" && name != "crate";
}

// `{r#name}` reads the raw identifier `r#name`: called once `name` is `r`,
// this takes a `#` and the name after it. False when the `#` is followed by
// nothing that can be raw, which gives up like any other malformed name.
bool take_raw_suffix(StrView& cursor, Str& name) {
  if (cursor.empty() || cursor.front() != '#') return true;
  StrView rest = cursor.substr(1);
  if (!starts_ident(rest)) return false;
  const Str raw = take_ident(rest);
  if (!can_be_raw(raw)) return false;
  name += '#';
  name += raw;
  cursor = rest;
  return true;
}

}  // namespace

Str take_ident(StrView& cursor) {
  std::size_t n = 0;
  while (n < cursor.size()) {
    const Char c = char_at(cursor, n);
    if (c.code == kEof || !is_xid_continue(c.code)) break;
    n += c.len;
  }
  Str name(cursor.substr(0, n));
  cursor.remove_prefix(n);
  return name;
}

Str take_int(StrView& cursor) {
  std::size_t n = 0;
  while (n < cursor.size() && is_ascii_digit(cursor[n])) ++n;
  // Appending rather than `"_" + string` spares GCC 12 a false -Wrestrict.
  Str name = "_";
  name += cursor.substr(0, n);
  cursor.remove_prefix(n);
  return name;
}

void Display::expand_shorthand() {
  const Span span = format_literal.span;
  StrView cursor = format_literal.value;
  Str output;
  TokenStream args;
  Builder b(args);

  for (;;) {
    const std::size_t brace = cursor.find('{');
    if (brace == StrView::npos) break;
    output.append(cursor.substr(0, brace + 1));
    cursor.remove_prefix(brace + 1);
    // A placeholder cut off by the end of the text, or one that names
    // nothing we know, leaves the whole message to the formatting
    // machinery as written.
    if (cursor.empty()) return;
    const char next = cursor.front();
    if (next == '{') {
      output.push_back('{');
      cursor.remove_prefix(1);
      continue;
    }
    Str name;
    const bool numbered = is_ascii_digit(next);
    if (numbered) {
      name = take_int(cursor);
    } else if (starts_ident(cursor)) {
      name = take_ident(cursor);
      if (name == "r" && !take_raw_suffix(cursor, name)) return;
    } else {
      return;
    }
    if (cursor.empty()) return;
    b.punct(',', Spacing::Alone, span);
    b.ident(name, span);
    if (numbered) args.tokens.back().flag |= kNumberedArgument;
  }

  output.append(cursor);
  format_literal = FormatLiteral{kNoIndex, qm::move(output), span};
  arguments = qm::move(args);
}

}  // namespace qm
