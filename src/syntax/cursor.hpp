// A position in one level of the input token tree. Copying a cursor is how
// the parser looks ahead: a rule works on its own copy and hands the advanced
// cursor back only when it succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"
#include "tokens.hpp"

namespace qm::syntax {

// Recursion of types, bounds and expressions beyond this many levels ends in
// "nesting too deep". Real code stays far below it, and each level costs a
// few stack frames, so the limit keeps a hostile input well inside any stack
// the compiler gives a derive.
inline constexpr int kMaxDepth = 128;

// Nothing on success; the error that ends the parse otherwise.
using Status = std::optional<Error>;

#define QM_TRY(expr)                    \
  do {                                  \
    if (auto qm_try_error_ = (expr)) {  \
      return std::move(*qm_try_error_); \
    }                                   \
  } while (false)

struct Cursor {
  const TokenBuffer* buf = nullptr;
  int* depth = nullptr;
  std::uint32_t pos = 0;
  std::uint32_t end = 0;
  // The group this level lies in, kNoIndex at the top level.
  std::uint32_t scope = kNoIndex;

  bool eof() const { return pos >= end; }
  const Token& token() const { return buf->tokens[pos]; }
  std::string_view text() const { return buf->text_of(pos); }

  bool punct(char c) const {
    return !eof() && token().kind == TokenKind::Punct && token().text_len == 1 && text()[0] == c;
  }
  bool joint_punct(char c) const { return punct(c) && token().spacing() == Spacing::Joint; }
  // Two characters written together, such as `::` or `->`.
  bool punct_pair(char a, char b) const { return joint_punct(a) && next().punct(b); }
  bool ident() const { return !eof() && token().kind == TokenKind::Ident; }
  bool keyword(std::string_view word) const {
    return ident() && token().flag != kRawIdent && text() == word;
  }
  bool literal() const { return !eof() && token().kind == TokenKind::Literal; }
  bool group(Delimiter d) const {
    return !eof() && token().kind == TokenKind::Group && token().delimiter() == d;
  }
  bool any_group() const { return !eof() && token().kind == TokenKind::Group; }
  bool lifetime() const { return joint_punct('\'') && next().ident(); }
  bool path_sep() const { return punct_pair(':', ':'); }
  // A lone `:`, not the start of `::`.
  bool single_colon() const { return punct(':') && !path_sep(); }
  // A lone `=`, not the start of `==` or `=>`.
  bool single_eq() const {
    return punct('=') && !(joint_punct('=') && (next().punct('=') || next().punct('>')));
  }

  Cursor next() const {
    Cursor c = *this;
    c.pos = token().end;
    return c;
  }
  void bump() { pos = token().end; }
  void bump(int n) {
    for (int i = 0; i < n; ++i) bump();
  }
  // The inside of the group at the cursor.
  Cursor enter() const {
    Cursor c = *this;
    c.pos = pos + 1;
    c.end = token().end;
    c.scope = pos;
    return c;
  }
};

// The span an error at the cursor takes: the token there, or at the end of a
// level its last token tree, else the group around it, else the call site.
Span error_span(const Cursor& c);

// "expected X" at the token, or "unexpected end of input, expected X".
Error expected(const Cursor& c, std::string_view what);
Error unexpected_token(const Cursor& c);
Error too_deep(const Cursor& c);

// Counts one level of recursion for as long as it lives.
class DepthGuard {
 public:
  explicit DepthGuard(const Cursor& c) : depth_(c.depth) { ++*depth_; }
  ~DepthGuard() { --*depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool exceeded() const { return *depth_ > kMaxDepth; }

 private:
  int* depth_;
};

}  // namespace qm::syntax
