// The byte functions of <cstring> that the core uses. GCC and Clang know
// them as builtins, which cost nothing to declare, where <cstring> costs a
// unit about as much to parse as all of the core's other standard headers.
#pragma once

#include <cstddef>

#include "lang.hpp"

#if defined(_MSC_VER) && !defined(__clang__)
#include <cstring>
#define QM_BYTES(name) std::name
#else
#define QM_BYTES(name) __builtin_##name
#endif

namespace qm {

QM_INLINE void copy_bytes(void* to, const void* from, std::size_t count) {
  QM_BYTES(memcpy)(to, from, count);
}
// The ranges may overlap.
QM_INLINE void move_bytes(void* to, const void* from, std::size_t count) {
  QM_BYTES(memmove)(to, from, count);
}
QM_INLINE void fill_bytes(void* to, char c, std::size_t count) { QM_BYTES(memset)(to, c, count); }
QM_INLINE int compare_bytes(const void* a, const void* b, std::size_t count) {
  return QM_BYTES(memcmp)(a, b, count);
}
// The first of `count` bytes at `data` that is `c`, or null.
QM_INLINE const char* find_byte(const char* data, char c, std::size_t count) {
  return static_cast<const char*>(QM_BYTES(memchr)(data, c, count));
}

}  // namespace qm

#undef QM_BYTES
