// The derive's entry: parse the item, dispatch, and turn any error into
// compile-error tokens; and running one derive, whatever happens inside it.
// This is the one place that catches: the C entry, the previewer and the
// tests all come through here, so an abort, an error and an internal failure
// read the same everywhere.
#pragma once

#include <cstdint>

#include "syntax/error.hpp"
#include "syntax/str.hpp"
#include "syntax/tokens.hpp"

namespace qm {

// Where an error arose: the item did not parse, or the derive refused it.
enum class Stage : std::uint8_t { Parse, Derive };

// Parses `input` and derives on it; on an error, `failed` receives the
// stage that found it. Aborts propagate as qm::Abort.
Result<TokenStream> parse_and_derive(const TokenBuffer& input, Stage& failed);

// parse_and_derive, with an error rendered as compile-error tokens.
TokenStream derive_error(const TokenBuffer& input);

// Its move and destructor are defined once, in run_derive.cpp, rather than
// in every unit that hands an outcome on.
struct DeriveOutcome {
  QM_INLINE constexpr DeriveOutcome() noexcept {}
  DeriveOutcome(DeriveOutcome&& other) noexcept;
  DeriveOutcome& operator=(DeriveOutcome&& other) noexcept;
  ~DeriveOutcome();

  enum class Status : std::uint8_t { Tokens, Error, Abort } status = Status::Tokens;
  // Error only: the stage that refused the input.
  Stage stage = Stage::Derive;
  // Tokens only; Copy records index the input.
  TokenStream tokens;
  // Error and Abort.
  Str message;
  // The error's span range, or the abort's blamed range. An abort that
  // blames nothing, as an internal error never does, has kNoIndex at both.
  Span start = kNoIndex;
  Span end = kNoIndex;
  // Abort only: memory ran out again while its message was built, so the
  // message is empty and a reader shows a static one of its own.
  bool out_of_memory = false;
};

enum class ErrorForm : std::uint8_t {
  // An error is an outcome of its own, for callers that show it themselves.
  Outcome,
  // An error is rendered as the compile-error tokens that the host expands.
  Tokens,
};

// Parses and derives on `input`. Never throws: an abort becomes an Abort
// outcome, and any other exception an Abort whose message marks it as an
// internal error, or that is marked out_of_memory when there is no memory
// left for that message.
DeriveOutcome run_derive(const TokenBuffer& input, ErrorForm errors = ErrorForm::Outcome) noexcept;

// Builds the input from `context` into the buffer it is given.
using PrepareInput = void (*)(const void* context, TokenBuffer& input);

// The same, for an input whose building may itself fail or throw (the C
// entry decoding records): `prepare` runs inside the same guard.
DeriveOutcome run_derive(PrepareInput prepare, const void* context, ErrorForm errors) noexcept;

// Ends the derive with an internal error: a fault of quillmark, not of the
// user's code.
[[noreturn]] void raise_internal_error(StrView what);

}  // namespace qm
