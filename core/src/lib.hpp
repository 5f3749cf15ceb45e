// What the C entry builds its output from, for the tests that hand it an
// outcome of their own making, such as one marked out of memory.
#pragma once

#include "lib.h"

namespace qm {

struct DeriveOutcome;

// The header of an outcome that owns it: its tokens, or its abort message;
// qm_output_free releases it. An Error outcome is not expected here, since
// the C entry asks for errors as tokens. Never throws and never returns
// null: when even the header cannot be allocated, or the outcome is marked
// out_of_memory, a static header says so.
QmOutput* output_of(DeriveOutcome outcome) noexcept;

}  // namespace qm
