// The builder that appends tokens to a stream owned by the caller, and the
// compile-error tokens that an error is handed to the host as.
#pragma once

#include <cstdint>

#include "str.hpp"
#include "tokens.hpp"
#include "vec.hpp"

namespace qm {

struct Error;

class Builder {
 public:
  // Appends to `out`, which must outlive the builder. `input` is the buffer
  // that Copy records refer to; it is only read, to know subtree extents.
  QM_INLINE Builder(TokenStream& out, const TokenBuffer& input) : out_(out), input_(&input) {}
  // A builder of new tokens only, for streams that copy nothing from the
  // input; copying through it is an internal error.
  QM_INLINE explicit Builder(TokenStream& out) : out_(out) {}
  QM_INLINE ~Builder() {}
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // An identifier; text starting with "r#" makes a raw identifier.
  void ident(StrView text, Span span = kCallSite);
  void punct(char c, Spacing spacing = Spacing::Alone, Span span = kCallSite);
  // A multi-character operator: every character joint to the next, the last
  // one alone, all with `span`.
  void op(StrView chars, Span span = kCallSite);
  // `::` with the first colon at `first` and the second at `second`.
  void path_sep(Span first = kCallSite, Span second = kCallSite);
  // A literal given by its source text, as the lexer would see it.
  void literal(StrView source_text, Span span = kCallSite);
  // A string literal whose value is exactly `value`.
  void string_literal(StrView value, Span span = kCallSite);

  // Groups nest: every open() needs its close(), and what comes between
  // goes inside. Plain calls rather than a body passed as a lambda: each
  // lambda would be one more function for every clean build to compile.
  void open(Delimiter delimiter, Span span = kCallSite);
  void close();

  // The input token tree at `index` (a whole group when it is one).
  void copy(std::uint32_t index);
  // Every token tree of the input that starts in [begin, end) at the level of
  // `begin`: nested tokens travel with their group.
  void copy_range(std::uint32_t begin, std::uint32_t end);
  void copy_range(const TokenRange& range);
  // Splices a whole stream built elsewhere.
  void append(const TokenStream& other);

 private:
  void push(TokenKind kind, std::uint8_t flag, StrView text, Span span);

  TokenStream& out_;
  const TokenBuffer* input_ = nullptr;
  Vec<std::uint32_t> open_groups_;
};

// Appends the eight token trees of `::core::compile_error! { "message" }`,
// the path and `!` at the error's start span, the braces and the literal at
// its end span, so the host reports the message over the whole range.
void render_error(const Error& error, TokenStream& out);

}  // namespace qm
