// Whose `Display` a `#[derive(Display)]` names, and helper attributes
// written where the compiler refuses them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "find_items.hpp"
#include "syntax/tokens.hpp"

namespace qm::tools {

// The `use` declarations of one file that bring a `Display` into scope.
class DisplayImports {
 public:
  explicit DisplayImports(const qm::TokenBuffer& file);
  ~DisplayImports();
  DisplayImports(const DisplayImports&) = delete;
  DisplayImports& operator=(const DisplayImports&) = delete;

  // True when the item's derive names a bare `Display` that a `use` in
  // scope brings in from a crate other than quillmark (`use other::Display;`
  // or `use other::{Display, ...}`, also `as Display`), or, when no `use`
  // decides, a `#[macro_use] extern crate other;` of the file. Imports of
  // the standard library's trait do not count: a trait is no derive macro.
  bool foreign(const FoundItem& item) const;

 private:
  struct Scan;
  const qm::TokenBuffer& file_;
  std::unique_ptr<Scan> scan_;
};

struct EarlyHelper {
  std::uint32_t path = 0;     // the helper attribute's name, in the file
  std::uint32_t display = 0;  // `Display` in the derive that introduces it
};

// The item's own `ignore_extra_doc_attributes`, `prefix_enum_doc_attributes`
// and `quillmark` attributes written before the derive of `Display`.
std::vector<EarlyHelper> helpers_before_derive(const qm::TokenBuffer& file, const FoundItem& item);

}  // namespace qm::tools
