#include "vec.hpp"

#include <new>

namespace qm {

void* allocate_array(std::size_t count, std::size_t size) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) throw std::bad_alloc();
  return ::operator new(count* size);
}

std::size_t grown_capacity(std::size_t capacity, std::size_t element_size) {
  // A first block of about 64 bytes: most arrays of a derive stay small.
  if (capacity == 0) return element_size >= 16 ? 4 : 64 / element_size;
  if (capacity > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
  return capacity * 2;
}

}  // namespace qm
