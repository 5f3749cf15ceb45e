// Token model shared by the whole core: one flat, pre-order array of token
// records per stream, where a group records the index one past its subtree so
// that skipping it is a single step.
#pragma once

#include <cstdint>

#include "str.hpp"
#include "vec.hpp"

namespace qm {

// A span is an opaque handle. For input tokens it is the token's index in the
// input buffer; the host adapter (or a test, or the previewer) maps it back to
// a real location. Two values are reserved for the host's own spans.
using Span = std::uint32_t;
inline constexpr Span kCallSite = 0xFFFFFFFFu;
inline constexpr Span kMixedSite = 0xFFFFFFFEu;
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;
// `kMixedSiteAt | k`: the mixed site's resolution at the location of input
// token k. Names that only the derive writes, binds and reads take it, so
// they always meet and no user code sees them, while an error about one
// still points at the user's text. Inputs have fewer tokens than this bit.
inline constexpr Span kMixedSiteAt = 0x80000000u;
QM_INLINE constexpr Span mixed_site_at(Span location) {
  return location < kMixedSiteAt ? (location | kMixedSiteAt) : kMixedSite;
}

enum class TokenKind : std::uint8_t {
  Ident = 0,
  Punct = 1,
  Literal = 2,
  Group = 3,
  // Output only: the input token tree whose index is in `span`, copied
  // whole, so the host can hand back the original token with all it carries.
  Copy = 4,
};

enum class Delimiter : std::uint8_t { Parenthesis = 0, Brace = 1, Bracket = 2, None = 3 };
enum class Spacing : std::uint8_t { Alone = 0, Joint = 1 };

inline constexpr std::uint8_t kRawIdent = 1;

// Every character that a Punct token can hold, as the compiler's token model
// has them; `'` only as the start of a lifetime. The adapter (src/lib.rs)
// accepts the same set when it rebuilds tokens.
inline constexpr StrView kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";

struct Token {
  TokenKind kind;
  // Spacing for a punctuation, Delimiter for a group, kRawIdent for a raw
  // identifier; zero otherwise.
  std::uint8_t flag;
  std::uint32_t text_begin;
  std::uint32_t text_len;
  Span span;
  // Index one past this token's subtree: own index + 1 for every leaf.
  std::uint32_t end;

  QM_INLINE Spacing spacing() const { return static_cast<Spacing>(flag); }
  QM_INLINE Delimiter delimiter() const { return static_cast<Delimiter>(flag); }
};
// Five words per token keeps a 100k-token item in 2 MB; the parser walks this
// array constantly, so it must stay small.
static_assert(sizeof(Token) == 20, "Token layout is part of the hot path");

// The derive's input: tokens plus the text they point into. A token's span is
// always its own index. From the compiler, a literal has its source text only
// inside a bracket group (an attribute's brackets) and an empty text
// elsewhere: the core reads literals only in attributes and copies the rest
// by index.
struct TokenBuffer {
  Str text;
  Vec<Token> tokens;

  QM_INLINE StrView text_of(std::uint32_t index) const {
    const Token& t = tokens[index];
    return StrView(text).substr(t.text_begin, t.text_len);
  }
  QM_INLINE std::uint32_t size() const { return static_cast<std::uint32_t>(tokens.size()); }
};

// [begin, end) of input token indices, at one nesting level: `end` is reached
// from `begin` by stepping over whole token trees. Empty when begin == end.
// Here rather than with the syntax tree, whose nodes are made of ranges, so
// that the builder copies a range without knowing the tree.
struct TokenRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  QM_INLINE bool empty() const { return begin == end; }
};

// The derive's output. Records are either new tokens, with their text in
// `text`, or Copy records that name an input token tree.
// Its moves and destructor are defined once, in tokens.cpp, rather than in
// every unit that returns or passes on a stream.
struct TokenStream {
  QM_INLINE constexpr TokenStream() noexcept {}
  TokenStream(TokenStream&& other) noexcept;
  TokenStream& operator=(TokenStream&& other) noexcept;
  ~TokenStream();

  Str text;
  Vec<Token> tokens;

  QM_INLINE bool empty() const { return tokens.empty(); }
  QM_INLINE StrView text_of(std::uint32_t index) const {
    const Token& t = tokens[index];
    return StrView(text).substr(t.text_begin, t.text_len);
  }
};

}  // namespace qm
