// Rust source text to tokens, for tests and tools: the compiler does this for
// the derive itself. Spans are token indices, and `ranges` maps each index to
// the byte range of source text it came from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "syntax/tokens.hpp"

namespace qm {

struct ByteRange {
  std::uint32_t begin;
  std::uint32_t end;
};

struct LexedSource {
  TokenBuffer buffer;
  std::vector<ByteRange> ranges;  // one per token, same index
};

struct LexError {
  std::string message;
  std::uint32_t offset;  // byte offset in the source
  // False when the whole text is refused (too large, not UTF-8), so that
  // no part of it can be read past the error.
  bool resumable = true;
};

// Doc comments become `#[doc = "..."]` (outer) or `#![doc = "..."]` (inner)
// token sequences, as the compiler makes them, every token of which maps to
// the comment's byte range. Ordinary comments and white space vanish.
std::variant<LexedSource, LexError> lex(std::string_view source);

// Lexes `source` from `begin` on, which must be where a line starts; spans
// and ranges index the whole source. On an error, `lexed` keeps the tokens
// before it, and the groups still open there end where it stands: they are
// listed in `unclosed`, since whatever holds one was cut short.
struct LexedPart {
  LexedSource lexed;
  std::vector<std::uint32_t> unclosed;
  std::optional<LexError> error;
  // Set by lex_resynchronising when the error before this part stood on an
  // attribute's or a doc comment's line: the part's first item lost them.
  bool headless = false;
};
LexedPart lex_part(std::string_view source, std::size_t begin);

// A file lexed past its errors: after one, lexing starts again at the next
// line that begins at its first column with a token that closes nothing,
// as an item's first line does. `each` receives the parts in source order,
// one at a time, so that a file of many errors is never held many times
// over. The first error is returned: the later ones may be echoes of it,
// such as a line inside an unterminated string read as code.
std::optional<LexError> lex_resynchronising(std::string_view source,
                                            const std::function<void(const LexedPart&)>& each);

}  // namespace qm
