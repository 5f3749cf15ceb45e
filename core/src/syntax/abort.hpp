// An abort ends the derive at once with a message and no span. It is the only
// exception type of the system and only run_derive catches it, as the host
// catches a panic.
#pragma once

#include "lang.hpp"
#include "str.hpp"
#include "tokens.hpp"

namespace qm {

struct Abort {
  Str message;
  // The attribute that caused it, for tools that can show a location; the
  // host adapter ignores it, since an abort carries no span to the compiler.
  Span blamed_start = kNoIndex;
  Span blamed_end = kNoIndex;
};

// Throws an Abort with `message`, blaming the attribute over [start, end].
[[noreturn]] void raise_abort(Str message, Span start = kNoIndex, Span end = kNoIndex);

}  // namespace qm
