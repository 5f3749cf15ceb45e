// The mistakes in a derived item's messages that the derive or the compiler
// would refuse: placeholders that name no field, keywords, bad format
// specs, unmatched braces. Found before any build, and
// pointed at the characters of the doc comment or override that hold them.
#pragma once

#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "message_text.hpp"
#include "syntax/parse.hpp"

namespace qm::tools {

// Every message of an item that parsed (the derive may have refused it for
// a mistake in a message): the struct's, or each variant's and the enum
// prefix (read against every variant's fields, each mistake told for the
// first variant it fails on). A struct without a message is "missing doc
// comment", over the whole struct. In source order; empty when the
// messages are sound or cannot be traced to the source.
std::vector<Diagnostic> check_messages(const ItemSource& source, const qm::DeriveInput& item);

// Where a derived message stands in its file, and what each of its
// placeholders prints: what the compiler's diagnostics about the message
// are matched against.
struct MessagePlace {
  // From the first to the last source byte of the message's text.
  qm::ByteRange text;
  struct Printed {
    std::string name;     // the field as the message names it: `age`, `0`
    qm::ByteRange at;     // the name's characters
    qm::ByteRange whole;  // the placeholder's, `{` through `}`
    std::string trait;    // as written after `:`; empty for `Display`
    // The field's type as written, without white space; empty when the
    // name is no field of the subject.
    std::string type;
  };
  std::vector<Printed> printed;
};

// Every message of an item that parsed, as check_messages reads them.
std::vector<MessagePlace> message_places(const ItemSource& source, const qm::DeriveInput& item);

}  // namespace qm::tools
