// Internal invariants that no input can reach. A failed check ends the derive
// as an abort carrying the condition, never as a crash inside the compiler.
#pragma once

#include "abort.hpp"

#define QM_ASSERT(cond)                                         \
  do {                                                          \
    if (!(cond)) ::qm::raise_abort("assertion failed: " #cond); \
  } while (false)
