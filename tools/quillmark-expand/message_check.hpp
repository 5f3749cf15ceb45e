// The mistakes in a derived item's messages that the compiler would refuse
// once it expands the generated `write!` calls: placeholders that name no
// field, bad format specs, unmatched braces. Found before any build, and
// pointed at the characters of the doc comment or override that hold them.
#pragma once

#include <vector>

#include "message_text.hpp"
#include "snippet.hpp"
#include "syntax/parse.hpp"

namespace qmx {

// Every message of an item that derived without error, or whose derive
// refused an unknown format trait: the struct's, or
// each variant's and the enum prefix (read against every variant's
// fields). In source order; empty when the messages are sound or cannot be
// traced to the source.
std::vector<Diagnostic> check_messages(const ItemSource& source, const qm::DeriveInput& item);

}  // namespace qmx
