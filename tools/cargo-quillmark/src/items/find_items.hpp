// Locating the derived items of a lexed file and cutting each one out as the
// token buffer the compiler would hand to the derive.
#pragma once

#include <cstdint>
#include <vector>

#include "syntax/tokens.hpp"

namespace qm::tools {

struct FoundItem {
  std::uint32_t first = 0;    // the first attribute, the visibility or the keyword
  std::uint32_t keyword = 0;  // `struct`, `enum` or `union`
  std::uint32_t name = 0;
  std::uint32_t end = 0;  // one past the item's last token tree
  bool whole = true;      // false when the tokens end before its body
  // `#` tokens of the attributes the compiler removes before the derive runs.
  std::vector<std::uint32_t> removed_attrs;
};

// Every struct, enum and union at any depth whose derive names `Display` or
// `quillmark::Display`, or every one of them with `all_items`, in source
// order. Macro invocations (and so `macro_rules!` bodies) are not searched,
// since their tokens are not items until the macro runs. Never reads outside
// `tokens`, whatever their shape.
std::vector<FoundItem> find_items(const qm::TokenBuffer& file, bool all_items);

struct ItemInput {
  qm::TokenBuffer buffer;
  // For each token of `buffer`, its index in the file's buffer.
  std::vector<std::uint32_t> origin;
};

// The item's tokens without its removed attributes, re-indexed from zero
// with their own text, each span its new index.
ItemInput cut_item(const qm::TokenBuffer& file, const FoundItem& item);

}  // namespace qm::tools
