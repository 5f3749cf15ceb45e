// Running the derive on one found item, the way the compiler would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "find_items.hpp"
#include "lex/lex.hpp"
#include "syntax/tokens.hpp"

namespace qm::tools {

struct DerivedItem {
  enum class Status : std::uint8_t { Ok, Error, Abort } status = Status::Ok;
  // Where a failure arose: the item did not parse, or the derive refused it.
  enum class Stage : std::uint8_t { Lex, Parse, Derive } stage = Stage::Derive;
  qm::TokenStream output;  // Ok only; Copy records index the item's input
  std::string message;
  // Failures only: the blamed byte range of the file. Aborts that carry no
  // location blame the item's first remaining token through its name.
  std::uint32_t begin = 0;
  std::uint32_t end = 0;

  // An enum refused for its messages: the errors after the first, in
  // reading order, each at its byte range, as the compiler reports them all.
  struct LaterError {
    std::string message;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::vector<LaterError> later;
};

// Never throws: an unexpected exception from the core becomes an abort whose
// message says so.
DerivedItem derive_item(const qm::LexedSource& file, const FoundItem& item, const ItemInput& input);

}  // namespace qm::tools
