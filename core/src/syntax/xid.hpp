// Unicode's identifier classes, as the compiler reads identifiers (and
// `format!` the names of its placeholders): XID_Start or `_`, then
// XID_Continue characters.
#pragma once

#include "str.hpp"

namespace qm {

// Table lookups for code points at or above 0x80 (xid_tables.cpp).
bool non_ascii_xid_start(char32_t c);
bool non_ascii_xid_continue(char32_t c);

// Inline for ASCII, nearly every character that a message holds.
QM_INLINE bool is_xid_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return non_ascii_xid_start(c);
}
QM_INLINE bool is_xid_continue(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return non_ascii_xid_continue(c);
}

}  // namespace qm
