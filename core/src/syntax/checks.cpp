// Compiled only where the checks are on; the build that users compile gets
// an empty unit.
#include "checks.hpp"

#if defined(QM_CHECKS)

#include <cstdio>
#include <cstdlib>

namespace qm {

void index_check_failed(const char* container, std::size_t index, std::size_t size) noexcept {
  std::fprintf(stderr, "quillmark: %s index %zu out of range for size %zu\n", container, index,
               size);
  std::abort();
}

void limit_check_failed(const char* what, std::size_t count, std::size_t size) noexcept {
  std::fprintf(stderr, "quillmark: %s %zu exceeds size %zu\n", what, count, size);
  std::abort();
}

void state_check_failed(const char* container, const char* breach) noexcept {
  std::fprintf(stderr, "quillmark: %s %s\n", container, breach);
  std::abort();
}

}  // namespace qm

#endif
