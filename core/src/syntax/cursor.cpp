/*
 * Tests and moves over a flat token array, where a token's `end` is the index past it and all it
 * contains. The plain tests only look, while the peek_ forms first note in the shared lookahead
 * what was expected, whether or not it is then found. next and enter return moved copies; bump
 * moves the cursor itself.
 */
#include "cursor.hpp"

namespace qm::syntax {

bool Cursor::punct(char c) const {
  return !eof() && token().kind == TokenKind::Punct && token().text_len == 1 && text()[0] == c;
}

bool Cursor::joint_punct(char c) const { return punct(c) && token().spacing() == Spacing::Joint; }

bool Cursor::punct_pair(char a, char b) const { return joint_punct(a) && next().punct(b); }

bool Cursor::ident() const { return !eof() && token().kind == TokenKind::Ident; }

// A raw identifier is not a keyword, so `r#where` fails the test for `where`.
bool Cursor::keyword(StrView word) const {
  return ident() && token().flag != kRawIdent && text() == word;
}

bool Cursor::literal() const { return !eof() && token().kind == TokenKind::Literal; }

bool Cursor::group(Delimiter d) const {
  return !eof() && token().kind == TokenKind::Group && token().delimiter() == d;
}

bool Cursor::any_group() const { return !eof() && token().kind == TokenKind::Group; }

bool Cursor::lifetime() const { return joint_punct('\'') && next().ident(); }

bool Cursor::path_sep() const { return punct_pair(':', ':'); }

bool Cursor::single_colon() const { return punct(':') && !path_sep(); }

// Refuses the `=` that begins `==` or `=>`, but accepts one joined to another mark, as in `=&`.
bool Cursor::single_eq() const {
  return punct('=') && !(joint_punct('=') && (next().punct('=') || next().punct('>')));
}

bool Cursor::peek_punct(char c) const {
  tried(Expectation{punct_text(c)});
  return punct(c);
}

bool Cursor::peek_single_colon() const {
  tried(Expectation{punct_text(':')});
  return single_colon();
}

bool Cursor::peek_single_eq() const {
  tried(Expectation{punct_text('=')});
  return single_eq();
}

bool Cursor::peek_keyword(StrView word) const {
  tried(Expectation{word});
  return keyword(word);
}

bool Cursor::peek_group(Delimiter d) const {
  tried(Expectation{opening_text(d)});
  return group(d);
}

bool Cursor::peek_ident() const {
  tried(Expectation{"identifier", false});
  return ident();
}

bool Cursor::peek_lifetime() const {
  tried(Expectation{"lifetime", false});
  return lifetime();
}

void Cursor::tried(Expectation what) const { state->lookahead.add(pos, scope, what); }

// Reads the current token, so the cursor must not be at its end; the tests above ensure that by
// matching a token first.
Cursor Cursor::next() const {
  Cursor c = *this;
  c.pos = token().end;
  return c;
}

void Cursor::bump() { pos = token().end; }

void Cursor::bump(int n) {
  for (int i = 0; i < n; ++i) bump();
}

// For a group at 3 whose end is 8, the copy runs from 4 to 8 with scope 3, whereas next would go
// straight to 8.
Cursor Cursor::enter() const {
  Cursor c = *this;
  c.pos = pos + 1;
  c.end = token().end;
  c.scope = pos;
  return c;
}

}  // namespace qm::syntax
