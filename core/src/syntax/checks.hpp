// The containers' own contracts: an index within the size, an element of a
// non-empty array, the value of an optional or result that holds one. The
// sanitizers miss most breaches (an index between size and capacity reads
// memory that is allocated), so the tests, the fuzz targets and the CMake
// build define QM_CHECKS and a breach ends the process with a message. The
// build that users compile leaves it undefined: each check is then nothing,
// and costs neither compile time nor run time.
#pragma once

#if defined(QM_CHECKS)

#include <cstddef>

namespace qm {

// Write "quillmark: <container> index <index> out of range for size <size>",
// "quillmark: <what> <count> exceeds size <size>" or "quillmark: <container>
// <breach>" to the standard error, and abort.
[[noreturn]] void index_check_failed(const char* container, std::size_t index,
                                     std::size_t size) noexcept;
[[noreturn]] void limit_check_failed(const char* what, std::size_t count,
                                     std::size_t size) noexcept;
[[noreturn]] void state_check_failed(const char* container, const char* breach) noexcept;

}  // namespace qm

#define QM_CHECK_INDEX(container, index, size) \
  ((index) < (size) ? void() : ::qm::index_check_failed(container, index, size))
// A position or count that may reach the size but not pass it.
#define QM_CHECK_LIMIT(what, count, size) \
  ((count) <= (size) ? void() : ::qm::limit_check_failed(what, count, size))
#define QM_CHECK_STATE(cond, container, breach) \
  ((cond) ? void() : ::qm::state_check_failed(container, breach))

#else

#define QM_CHECK_INDEX(container, index, size) void()
#define QM_CHECK_LIMIT(what, count, size) void()
#define QM_CHECK_STATE(cond, container, breach) void()

#endif
