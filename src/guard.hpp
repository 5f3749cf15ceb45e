// The output header that the C entry hands the host, and everything it
// points into.
#pragma once

#include "lib.h"
#include "run_derive.hpp"

namespace qm {

// The header of an outcome that owns it: its tokens, or its abort message.
// An Error outcome is not expected here, since the C entry asks for errors
// as tokens. Never throws and never returns null: when even the header
// cannot be allocated, or the outcome is marked out_of_memory, a static
// header says so.
QmOutput* output_of(DeriveOutcome outcome) noexcept;

// Releases a header that output_of returned, with all it points into.
void free_output(QmOutput* output) noexcept;

}  // namespace qm
