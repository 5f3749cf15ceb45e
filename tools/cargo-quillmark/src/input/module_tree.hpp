// Which cargo target holds a source file: the files of a target's module
// tree, followed from its root through `mod name;` declarations, as the
// compiler finds them.
#pragma once

#include <string>
#include <vector>

namespace qm::tools {

// Whether `file` is `root` or reached from it through `mod name;` items
// (also inside inline `mod name { ... }`), at `name.rs` or `name/mod.rs`.
// Both paths absolute. A `#[path]` attribute is not followed; a file that
// cannot be read or lexed ends its branch.
bool module_tree_holds(const std::string& root, const std::string& file);

}  // namespace qm::tools
