// A position in one level of the input token tree. Copying a cursor is how
// the parser looks ahead: a rule works on its own copy and hands the advanced
// cursor back only when it succeeds.
#pragma once

#include <cstdint>

#include "error.hpp"
#include "lookahead.hpp"
#include "optional.hpp"
#include "str.hpp"
#include "tokens.hpp"

namespace qm::syntax {

// Nesting of types, bounds and expressions beyond this many levels ends in
// "nesting too deep". Each syntactic level counts once, however many rules
// it passes through. Generated types reach a couple of thousand levels (the
// compiler takes 2,000 of `Option<...>`). With the parsers of types and
// expressions at the proc-macro's -Og, the costliest level takes under 300
// bytes of stack, so the deepest accepted input stays under 1 MiB of the
// compiler's thread; tests/stack measures it. At -O0 it would not.
inline constexpr int kMaxDepth = 2048;

// Whether a rule accepted its tokens. A failed rule has left its error in
// the parse's state: a frame carries a byte for the outcome instead of an
// Error, which matters on a recursion thousands of levels deep.
enum class [[nodiscard]] Status : bool{Ok = false, Failed = true};

#define QM_TRY(expr)                                                                 \
  do {                                                                               \
    if ((expr) == ::qm::syntax::Status::Failed) return ::qm::syntax::Status::Failed; \
  } while (false)

// What one parse shares across its cursors.
struct ParseState {
  int depth = 0;
  Lookahead lookahead;
  Optional<Error> error;
};

struct Cursor {
  const TokenBuffer* buf = nullptr;
  ParseState* state = nullptr;
  std::uint32_t pos = 0;
  std::uint32_t end = 0;
  // The group this level lies in, kNoIndex at the top level.
  std::uint32_t scope = kNoIndex;

  QM_INLINE bool eof() const { return pos >= end; }
  QM_INLINE const Token& token() const { return buf->tokens[pos]; }
  QM_INLINE StrView text() const { return buf->text_of(pos); }

  // What stands at the cursor. Out of line: the parser asks these in
  // hundreds of places, and inlined copies would make every unit that holds
  // a part of it slower to compile, for no measurable gain in speed.
  bool punct(char c) const;
  bool joint_punct(char c) const;
  // Two characters written together, such as `::` or `->`.
  bool punct_pair(char a, char b) const;
  bool ident() const;
  bool keyword(StrView word) const;
  bool literal() const;
  bool group(Delimiter d) const;
  bool any_group() const;
  bool lifetime() const;
  bool path_sep() const;
  // A lone `:`, not the start of `::`.
  bool single_colon() const;
  // A lone `=`, not the start of `==` or `=>`.
  bool single_eq() const;

  // The same tests, recording what they tried for the error that follows
  // when no alternative fits.
  bool peek_punct(char c) const;
  bool peek_single_colon() const;
  bool peek_single_eq() const;
  bool peek_keyword(StrView word) const;
  bool peek_group(Delimiter d) const;
  bool peek_ident() const;
  bool peek_lifetime() const;
  void tried(Expectation what) const;

  Cursor next() const;
  void bump();
  void bump(int n);
  // The inside of the group at the cursor.
  Cursor enter() const;
};

// The span an error at the cursor takes: the token there, or at the end of a
// level its last token tree, else the group around it, else the call site.
Span error_span(const Cursor& c);

// Each of these leaves its error in the parse's state and returns Failed.
// "expected X" at the token, or "unexpected end of input, expected X".
Status expected(const Cursor& c, StrView what);
// The same, X being what the peeks at the cursor tried.
Status expected_tried(const Cursor& c);
Status unexpected_token(const Cursor& c);
Status too_deep(const Cursor& c);

// Counts one level of recursion for as long as it lives.
class DepthGuard {
 public:
  QM_INLINE explicit DepthGuard(const Cursor& c) : depth_(&c.state->depth) { ++*depth_; }
  QM_INLINE ~DepthGuard() { --*depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  QM_INLINE bool exceeded() const { return *depth_ > kMaxDepth; }

 private:
  int* depth_;
};

}  // namespace qm::syntax
