/*
 * Runs a derive and turns whatever comes of it into a DeriveOutcome. Both run_derive overloads go
 * through guarded, whose try block covers the preparing of the input as well as the derive itself.
 * Inside it derive_on picks the form of an error: derive_error renders it into the tokens, while
 * parse_and_derive hands it back with its stage.
 */
#include "run_derive.hpp"

#include <new>

#include "expand.hpp"
#include "syntax/abort.hpp"
#include "syntax/error.hpp"
#include "syntax/lang.hpp"
#include "syntax/parse.hpp"
#include "syntax/quote.hpp"
#include "syntax/str.hpp"

namespace qm {

Result<TokenStream> parse_and_derive(const TokenBuffer& input, Stage& failed) {
  Result<DeriveInput> item = parse_derive_input(input);
  if (!item.ok()) {
    failed = Stage::Parse;
    return qm::move(item.error());
  }
  // Set before the derive runs, so `failed` reads Derive after a success too; only the result
  // tells whether there was an error.
  failed = Stage::Derive;
  return derive(input, item.value());
}

// The output depends on how far the derive came. Without a parsed item there is only the error in
// a const; with one, an implementation left in `refused` is preferred, and fallback_impl is used
// when that is empty.
TokenStream derive_error(const TokenBuffer& input) {
  Result<DeriveInput> item = parse_derive_input(input);
  if (!item.ok()) return error_in_const(item.error());
  RefusedEnum refused;
  Result<TokenStream> generated = derive(input, item.value(), &refused);
  if (generated.ok()) return qm::move(generated.value());
  if (!refused.implementation.empty()) return qm::move(refused.implementation);
  return fallback_impl(input, item.value(), generated.error());
}

DeriveOutcome::DeriveOutcome(DeriveOutcome&& other) noexcept = default;
DeriveOutcome& DeriveOutcome::operator=(DeriveOutcome&& other) noexcept = default;
DeriveOutcome::~DeriveOutcome() = default;

namespace {

constexpr StrView kInternalError = "internal error in quillmark: ";

DeriveOutcome aborted(Str message, Span start = kNoIndex, Span end = kNoIndex) noexcept {
  DeriveOutcome out;
  out.status = DeriveOutcome::Status::Abort;
  out.message = qm::move(message);
  out.start = start;
  out.end = end;
  return out;
}

Str internal_error(StrView what) {
  Str message(kInternalError);
  message += what;
  return message;
}

// Called from a handler: an exception out of it would leave the guard, so
// when the message finds no memory (Str throws nothing else), the abort
// goes without it.
DeriveOutcome internal_abort(StrView what) noexcept {
  try {
    // The message is built here, inside the try, before aborted is entered. aborted is noexcept
    // and only moves it, so a failed allocation reaches the handler below instead of ending the
    // process.
    return aborted(internal_error(what));
  } catch (...) {
    DeriveOutcome out = aborted(Str());
    out.out_of_memory = true;
    return out;
  }
}

DeriveOutcome derive_on(const TokenBuffer& input, ErrorForm errors) {
  DeriveOutcome out;
  // A refused input still leaves the status at Tokens in this form, since the error is part of the
  // stream.
  if (errors == ErrorForm::Tokens) {
    out.tokens = derive_error(input);
    return out;
  }
  Stage stage = Stage::Derive;
  Result<TokenStream> generated = parse_and_derive(input, stage);
  if (generated.ok()) {
    out.tokens = qm::move(generated.value());
    return out;
  }
  Error& error = generated.error();
  out.status = DeriveOutcome::Status::Error;
  out.stage = stage;
  out.message = qm::move(error.message);
  out.start = error.start;
  out.end = error.end;
  return out;
}

// Exactly one of `ready` and `prepare` is given.
DeriveOutcome guarded(const TokenBuffer* ready, PrepareInput prepare, const void* context,
                      ErrorForm errors) noexcept {
  try {
    if (ready != nullptr) return derive_on(*ready, errors);
    TokenBuffer prepared;
    prepare(context, prepared);
    return derive_on(prepared, errors);
  } catch (Abort& abort) {
    return aborted(qm::move(abort.message), abort.blamed_start, abort.blamed_end);
  } catch (const std::bad_alloc&) {
    return internal_abort("out of memory");
  } catch (const std::exception& e) {
    return internal_abort(e.what());
  } catch (...) {
    return internal_abort("unknown exception");
  }
}

}  // namespace

DeriveOutcome run_derive(const TokenBuffer& input, ErrorForm errors) noexcept {
  return guarded(&input, nullptr, nullptr, errors);
}

DeriveOutcome run_derive(PrepareInput prepare, const void* context, ErrorForm errors) noexcept {
  return guarded(nullptr, prepare, context, errors);
}

// The prefix is added here because guarded passes an Abort's message on unchanged.
void raise_internal_error(StrView what) { raise_abort(internal_error(what)); }

}  // namespace qm
