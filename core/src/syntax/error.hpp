// Error values: one message over a span range. Fallible operations return a
// Result and callers pass an error up unchanged.
#pragma once

#include "checks.hpp"
#include "lang.hpp"
#include "optional.hpp"
#include "str.hpp"
#include "tokens.hpp"

namespace qm {

// Its special members are defined once, in error.cpp: as an aggregate's
// implicit ones they were compiled again in every unit that passes an
// error on.
struct Error {
  // No message, over no span: what a check fills in when it fails.
  QM_INLINE constexpr Error() noexcept : start(0), end(0) {}
  Error(Str message, Span start, Span end);
  Error(const Error& other);
  Error(Error&& other) noexcept;
  Error& operator=(Error&& other) noexcept;
  ~Error();

  Str message;
  Span start;
  Span end;
};

// An error over the one token at `span`.
Error error_at(Span span, Str message);

// A value or an error, as std::variant<T, Error> would hold them for the
// price of a union; value() only when ok(), error() only when not. The
// members that are not forced inline are defined below the class, so that
// an instantiation declared `extern` (after the header of its value type)
// is compiled in the one file that defines it instead of in every unit that
// passes a result on.
template <typename T>
class [[nodiscard]] Result {
 public:
  // Moves `value` in: taken by value, each return would make and end one
  // more T where it returns.
  Result(T&& value);  // NOLINT(google-explicit-constructor)
  // An optional value that is absent, made in place: moving an empty
  // optional in would read, in GCC 11's view, its uninitialised storage.
  Result(NoneType none);  // NOLINT(google-explicit-constructor)
  Result(Error error);    // NOLINT(google-explicit-constructor)
  Result(Result&& other) noexcept;
  Result& operator=(Result&& other) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result();

  QM_INLINE bool ok() const { return ok_; }
  QM_INLINE T& value() {
    QM_CHECK_STATE(ok_, "Result", "value() of an error");
    return value_;
  }
  QM_INLINE const T& value() const {
    QM_CHECK_STATE(ok_, "Result", "value() of an error");
    return value_;
  }
  QM_INLINE Error& error() {
    QM_CHECK_STATE(!ok_, "Result", "error() of a value");
    return error_;
  }
  QM_INLINE const Error& error() const {
    QM_CHECK_STATE(!ok_, "Result", "error() of a value");
    return error_;
  }

 private:
  // Forced inline: each would be one more function per value type, for
  // the two or three members that call it.
  QM_INLINE void take(Result& other) noexcept {
    if (ok_) {
      ::new (Place{&value_}) T(qm::move(other.value_));
    } else {
      ::new (Place{&error_}) Error(qm::move(other.error_));
    }
  }
  QM_INLINE void destroy() noexcept {
    if (ok_) {
      value_.~T();
    } else {
      error_.~Error();
    }
  }

  union {
    T value_;
    Error error_;
  };
  bool ok_;
};

template <typename T>
Result<T>::Result(T&& value) : ok_(true) {
  ::new (Place{&value_}) T(qm::move(value));
}
template <typename T>
Result<T>::Result(NoneType none) : ok_(true) {
  ::new (Place{&value_}) T(none);
}
template <typename T>
Result<T>::Result(Error error) : ok_(false) {
  ::new (Place{&error_}) Error(qm::move(error));
}
template <typename T>
Result<T>::Result(Result&& other) noexcept : ok_(other.ok_) {
  take(other);
}
// `other` may live inside this result's own value: alike sides are
// move-assigned, which reads `other` before the old value lets go of it;
// unlike ones move `other` out to a local before the old side ends.
template <typename T>
Result<T>& Result<T>::operator=(Result&& other) noexcept {
  if (this == &other) return *this;
  if (ok_ && other.ok_) {
    if constexpr (__is_assignable(T&, T &&)) {
      value_ = qm::move(other.value_);
      return *this;
    }
  } else if (!ok_ && !other.ok_) {
    error_ = qm::move(other.error_);
    return *this;
  }
  Result taken(qm::move(other));
  destroy();
  ok_ = taken.ok_;
  take(taken);
  return *this;
}
template <typename T>
Result<T>::~Result() {
  destroy();
}

// The derive's own result, compiled once, in error.cpp.
extern template Result<TokenStream>::Result(TokenStream&&);
extern template Result<TokenStream>::Result(Error);
extern template Result<TokenStream>::~Result();
extern template Result<TokenStream>& Result<TokenStream>::operator=(Result<TokenStream>&&);

}  // namespace qm
