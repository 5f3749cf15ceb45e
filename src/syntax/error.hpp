// Error values: one message over a span range. Fallible operations return a
// Result and callers pass an error up unchanged.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "tokens.hpp"

namespace qm {

struct Error {
  std::string message;
  Span start;
  Span end;
};

inline Error error_at(Span span, std::string message) {
  return Error{std::move(message), span, span};
}

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  Error& error() { return std::get<1>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Appends the eight token trees of `::core::compile_error! { "message" }`,
// the path and `!` at the error's start span, the braces and the literal at
// its end span, so the host reports the message over the whole range.
void render_error(const Error& error, TokenStream& out);

}  // namespace qm
