// The mistakes in a derived item's messages that the derive or the compiler
// would refuse: placeholders that name no field, keywords, bad format
// specs, unmatched braces. Found before any build, and
// pointed at the characters of the doc comment or override that hold them.
#pragma once

#include <vector>

#include "message_text.hpp"
#include "snippet.hpp"
#include "syntax/parse.hpp"

namespace qmx {

// Every message of an item that parsed (the derive may have refused it for
// a mistake in a message): the struct's, or each variant's and the enum
// prefix (read against every variant's fields, each mistake told for the
// first variant it fails on). A struct without a message is "missing doc
// comment", over the whole struct. In source order; empty when the
// messages are sound or cannot be traced to the source.
std::vector<Diagnostic> check_messages(const ItemSource& source, const qm::DeriveInput& item);

}  // namespace qmx
