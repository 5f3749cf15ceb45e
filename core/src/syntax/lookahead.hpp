// What the parser tried at one position, so that the error when nothing fit
// lists every alternative: each rule peeks its alternatives through the
// record, and the message is made from what the record holds, never written
// out by hand.
#pragma once

#include <cstdint>

#include "str.hpp"
#include "tokens.hpp"

namespace qm::syntax {

// One alternative: a token written in backticks (punctuation, a delimiter's
// opening character, a keyword) or a class of tokens written as a word.
struct Expectation {
  StrView text;  // static storage
  bool quoted = true;
};

class Lookahead {
 public:
  // Adds `what` as tried at (`pos`, `scope`). A peek at another position
  // starts a new record: only the alternatives at the position where the
  // parser stands can explain why it stopped there.
  void add(std::uint32_t pos, std::uint32_t scope, Expectation what);
  // Whether the record is for (`pos`, `scope`) and holds anything.
  bool holds(std::uint32_t pos, std::uint32_t scope) const;
  // "X" for one alternative, "one of A, B, C" for several, sorted as the
  // compiler sorts its own lists, so the order never depends on the order
  // of the peeks.
  Str describe() const;

 private:
  // The most alternatives any position of the grammar has, with room.
  static constexpr int kCapacity = 16;
  std::uint32_t pos_ = kNoIndex;
  std::uint32_t scope_ = kNoIndex;
  int count_ = 0;
  Expectation tried_[kCapacity];
};

// One punctuation character, or a delimiter's opening character, as text in
// static storage.
StrView punct_text(char c);
StrView opening_text(Delimiter d);

}  // namespace qm::syntax
