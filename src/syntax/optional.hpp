// An optional value, the part of std::optional the core uses, for the cost
// of <new> alone: <optional> brings in most of <utility> and <type_traits>.
#pragma once

#include <new>

#include "lang.hpp"

namespace qm {

struct NoneType {
  explicit constexpr NoneType(int /*tag*/) {}
};
// No value, as std::nullopt: `return kNone;` from a function that returns
// an Optional.
inline constexpr NoneType kNone{0};

template <typename T>
class Optional {
 public:
  Optional() noexcept {
  }  // NOLINT(modernize-use-equals-default): the union has a member to leave alone
  Optional(NoneType /*none*/) noexcept {}        // NOLINT(google-explicit-constructor)
  Optional(const T& value) { emplace(value); }   // NOLINT(google-explicit-constructor)
  Optional(T&& value) { emplace(move(value)); }  // NOLINT(google-explicit-constructor)
  Optional(const Optional& other) {
    if (other.has_) emplace(other.value_);
  }
  Optional(Optional&& other) noexcept {
    if (other.has_) emplace(move(other.value_));
  }
  Optional& operator=(const Optional& other) {
    if (this != &other) {
      Optional copy(other);
      *this = move(copy);
    }
    return *this;
  }
  Optional& operator=(Optional&& other) noexcept {
    if (this != &other) {
      reset();
      if (other.has_) emplace(move(other.value_));
    }
    return *this;
  }
  QM_INLINE ~Optional() { reset(); }

  QM_INLINE bool has_value() const { return has_; }
  QM_INLINE explicit operator bool() const { return has_; }
  // Only when has_value().
  QM_INLINE T& operator*() { return value_; }
  QM_INLINE const T& operator*() const { return value_; }
  QM_INLINE T* operator->() { return &value_; }
  QM_INLINE const T* operator->() const { return &value_; }

  template <typename... Args>
  T& emplace(Args&&... args) {
    reset();
    ::new (Place{&value_}) T(forward<Args>(args)...);
    has_ = true;
    return value_;
  }
  QM_INLINE void reset() noexcept {
    if (has_) {
      value_.~T();
      has_ = false;
    }
  }

 private:
  union {
    T value_;
  };
  bool has_ = false;
};

}  // namespace qm
