// Rust source text to tokens, for tests and tools: the compiler does this for
// the derive itself. Spans are token indices, and `ranges` maps each index to
// the byte range of source text it came from.
#pragma once

#include <cstdint>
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
};

// Doc comments become `#[doc = "..."]` (outer) or `#![doc = "..."]` (inner)
// token sequences, as the compiler makes them, every token of which maps to
// the comment's byte range. Ordinary comments and white space vanish.
std::variant<LexedSource, LexError> lex(std::string_view source);

}  // namespace qm
