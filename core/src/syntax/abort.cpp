/*
 * Throws the message and its blamed range as an Abort.
 */
#include "abort.hpp"

namespace qm {

void raise_abort(Str message, Span start, Span end) { throw Abort{qm::move(message), start, end}; }

}  // namespace qm
