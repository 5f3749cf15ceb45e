/*
 * Replaces the program's global operator new and delete with versions over malloc and free, so
 * that a test can make allocation fail from a chosen moment on. The forms of new all go through
 * allocate, which reads the one flag that arm and disarm set.
 */
#include "failing_new.hpp"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

bool armed = false;

// malloc(0) may return null; operator new must not.
void* allocate(std::size_t size) noexcept {
  if (armed) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace failing_new {

void arm() noexcept { armed = true; }
void disarm() noexcept { armed = false; }

}  // namespace failing_new

// The core allocates nothing over-aligned, so the aligned forms keep their
// defaults.
void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }

// The deletes ignore the flag, so memory obtained before arming can still be released while
// allocation fails.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
