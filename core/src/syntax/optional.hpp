// An optional value, the part of std::optional the core uses, for the cost
// of no standard header: <optional> brings in most of <utility> and
// <type_traits>.
#pragma once

#include "checks.hpp"
#include "lang.hpp"

namespace qm {

struct NoneType {
  explicit constexpr NoneType(int /*tag*/) {}
};
// No value, as std::nullopt: `return kNone;` from a function that returns
// an Optional.
inline constexpr NoneType kNone{0};

// The members that only forward are forced inline; the rest are defined
// below the class, so that an instantiation declared `extern` after the
// header of its value type is compiled once, in the file that defines it.
template <typename T>
class Optional {
 public:
  QM_INLINE Optional() noexcept : none_() {}
  QM_INLINE Optional(NoneType /*none*/) noexcept
      : none_() {}                    // NOLINT(google-explicit-constructor)
  QM_INLINE Optional(const T& value)  // NOLINT(google-explicit-constructor)
      : value_(value), has_(true) {}
  QM_INLINE Optional(T&& value)  // NOLINT(google-explicit-constructor)
      : value_(move(value)), has_(true) {}
  Optional(const Optional& other);
  Optional(Optional&& other) noexcept;
  Optional& operator=(const Optional& other);
  Optional& operator=(Optional&& other) noexcept;
  QM_INLINE ~Optional() { reset(); }

  QM_INLINE bool has_value() const { return has_; }
  QM_INLINE explicit operator bool() const { return has_; }
  // Only when has_value().
  QM_INLINE T& operator*() {
    QM_CHECK_STATE(has_, "Optional", "dereferenced without a value");
    return value_;
  }
  QM_INLINE const T& operator*() const {
    QM_CHECK_STATE(has_, "Optional", "dereferenced without a value");
    return value_;
  }
  QM_INLINE T* operator->() {
    QM_CHECK_STATE(has_, "Optional", "dereferenced without a value");
    return &value_;
  }
  QM_INLINE const T* operator->() const {
    QM_CHECK_STATE(has_, "Optional", "dereferenced without a value");
    return &value_;
  }

  // The arguments may live inside the old value, as in assignment below:
  // the new value is made before the old one ends.
  template <typename... Args>
  T& emplace(Args&&... args) {
    T made(forward<Args>(args)...);
    reset();
    construct(move(made));
    return value_;
  }
  QM_INLINE void reset() noexcept {
    if (has_) {
      value_.~T();
      has_ = false;
    }
  }

 private:
  // Forced inline, as one more function per value type would be.
  template <typename... Args>
  QM_INLINE void construct(Args&&... args) {
    ::new (Place{&value_}) T(forward<Args>(args)...);
    has_ = true;
  }

  // What the storage holds without a value: a member that is always
  // initialised, so that compilers which track the union's bytes (GCC 11
  // at -Og) see nothing read uninitialised on the paths without a value.
  struct Empty {};
  union {
    Empty none_;
    T value_;
  };
  bool has_ = false;
};

template <typename T>
Optional<T>::Optional(const Optional& other) : none_() {
  if (other.has_) construct(other.value_);
}
template <typename T>
Optional<T>::Optional(Optional&& other) noexcept : none_() {
  if (other.has_) construct(move(other.value_));
}
template <typename T>
Optional<T>& Optional<T>::operator=(const Optional& other) {
  if (this != &other) {
    Optional copy(other);
    *this = move(copy);
  }
  return *this;
}
// `other` may live inside this optional's own value, as the child of a
// tree node does when a walk steps down with `node = move(node->kids[0])`:
// the old value may end only once `other` has been read. A value type
// that can be move-assigned takes that care itself, as std::optional
// counts on; one that cannot is moved out to a local first.
template <typename T>
Optional<T>& Optional<T>::operator=(Optional&& other) noexcept {
  if (this == &other) return *this;
  if (!other.has_) {
    reset();
  } else if (!has_) {
    construct(move(other.value_));
  } else if constexpr (__is_assignable(T&, T &&)) {
    value_ = move(other.value_);
  } else {
    T taken(move(other.value_));
    reset();
    construct(move(taken));
  }
  return *this;
}

}  // namespace qm
