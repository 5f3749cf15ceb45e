// Language support the core would otherwise take from <utility>, which in
// C++20 mode costs every unit about as much as a few hundred lines of our
// own: the casts of value categories, and forced inlining.
#pragma once

// For accessors of a line or two. The core is compiled at -Og or -O0,
// which inline little or nothing: an inline function that is not forced
// stays a function of its own, one more to compile in every unit that
// calls it, and a call where a load would do.
#if defined(_MSC_VER) && !defined(__clang__)
#define QM_INLINE __forceinline
#else
#define QM_INLINE __attribute__((always_inline)) inline
#endif

#include <cstddef>

namespace qm {

// Where a placement new constructs: `::new (qm::Place{p}) T(...)`. The
// standard placement form is an ordinary inline function, which an
// unoptimised build calls for every element constructed.
struct Place {
  void* at;
};

}  // namespace qm

QM_INLINE void* operator new(std::size_t /*size*/, qm::Place place) noexcept { return place.at; }
QM_INLINE void operator delete(void* /*object*/, qm::Place /*place*/) noexcept {}

namespace qm {

template <typename T>
struct RemoveReference {
  using Type = T;
};
template <typename T>
struct RemoveReference<T&> {
  using Type = T;
};
template <typename T>
struct RemoveReference<T&&> {
  using Type = T;
};

// std::move: the argument as an rvalue, so that its resources may be taken.
template <typename T>
QM_INLINE constexpr typename RemoveReference<T>::Type&& move(T&& value) noexcept {
  return static_cast<typename RemoveReference<T>::Type&&>(value);
}

// std::forward: an argument of a forwarding reference in its original
// value category.
template <typename T>
QM_INLINE constexpr T&& forward(typename RemoveReference<T>::Type& value) noexcept {
  return static_cast<T&&>(value);
}

// Exchanges two plain values: the members of a container's swap.
template <typename T>
QM_INLINE void swap_plain(T& a, T& b) noexcept {
  T kept = a;
  a = b;
  b = kept;
}

}  // namespace qm
