/*
 * Answers what stands at a cursor without moving it; the longer tests build on punct and look
 * ahead through next(), which returns a copy.
 */
#include "cursor.hpp"

namespace qm::syntax {

bool Cursor::punct(char c) const {
  // The eof test must come first, because token() indexes the buffer unchecked.
  return !eof() && token().kind == TokenKind::Punct && token().text_len == 1 && text()[0] == c;
}

bool Cursor::joint_punct(char c) const { return punct(c) && token().spacing() == Spacing::Joint; }

bool Cursor::punct_pair(char a, char b) const { return joint_punct(a) && next().punct(b); }

bool Cursor::ident() const { return !eof() && token().kind == TokenKind::Ident; }

bool Cursor::keyword(StrView word) const {
  // A raw identifier such as `r#type` never counts as a keyword.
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

bool Cursor::single_eq() const {
  // Spacing decides: `==` is refused, while `= =` passes as a lone `=`.
  return punct('=') && !(joint_punct('=') && (next().punct('=') || next().punct('>')));
}

}  // namespace qm::syntax
