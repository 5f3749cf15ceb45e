// Memory that runs out inside the derive, and again while the guard builds
// the message of what went wrong, must still end the derive with an abort
// that the C entry can hand over: an exception out of the guard would end
// the compiler's process. Each case throws from the input's preparation,
// with the allocator failing from the throw on or not at all.
#include <cstdio>
#include <exception>
#include <new>

#include "failing_new.hpp"
#include "lib.h"
#include "lib.hpp"
#include "run_derive.hpp"
#include "syntax/abort.hpp"

namespace {

struct Failure : std::exception {
  const char* what() const noexcept override { return "disk on fire"; }
};

bool arms(const void* context) { return *static_cast<const bool*>(context); }

void throw_bad_alloc(const void* context, qm::TokenBuffer&) {
  if (arms(context)) failing_new::arm();
  throw std::bad_alloc();
}

void throw_exception(const void* context, qm::TokenBuffer&) {
  if (arms(context)) failing_new::arm();
  throw Failure();
}

void throw_other(const void* context, qm::TokenBuffer&) {
  if (arms(context)) failing_new::arm();
  throw 7;
}

// The abort owns its message before memory runs out.
void raise_abort(const void* context, qm::TokenBuffer&) {
  qm::Abort abort{qm::Str("bad attribute"), 3, 4};
  if (arms(context)) failing_new::arm();
  throw qm::move(abort);
}

constexpr const char* kStaticOutOfMemory = "quillmark: out of memory";

struct Case {
  const char* name;
  qm::PrepareInput prepare;
  bool armed;
  // The outcome's message, and the abort message of the C entry's output.
  const char* message;
  const char* output;
  bool out_of_memory;
  qm::Span start;
  qm::Span end;
};

const Case kCases[] = {
    {"bad_alloc", throw_bad_alloc, false, "internal error in quillmark: out of memory",
     "internal error in quillmark: out of memory", false, qm::kNoIndex, qm::kNoIndex},
    {"bad_alloc, no memory left", throw_bad_alloc, true, "", kStaticOutOfMemory, true, qm::kNoIndex,
     qm::kNoIndex},
    {"std::exception", throw_exception, false, "internal error in quillmark: disk on fire",
     "internal error in quillmark: disk on fire", false, qm::kNoIndex, qm::kNoIndex},
    {"std::exception, no memory left", throw_exception, true, "", kStaticOutOfMemory, true,
     qm::kNoIndex, qm::kNoIndex},
    {"other exception", throw_other, false, "internal error in quillmark: unknown exception",
     "internal error in quillmark: unknown exception", false, qm::kNoIndex, qm::kNoIndex},
    {"other exception, no memory left", throw_other, true, "", kStaticOutOfMemory, true,
     qm::kNoIndex, qm::kNoIndex},
    {"abort", raise_abort, false, "bad attribute", "bad attribute", false, 3, 4},
    {"abort, no memory left", raise_abort, true, "bad attribute", "bad attribute", false, 3, 4},
};

int failures = 0;

void fail(const char* name, const char* what) {
  std::fprintf(stderr, "%s: %s\n", name, what);
  ++failures;
}

bool has_text(const char* data, std::size_t size, const char* expected) {
  return qm::StrView(data, size) == qm::StrView(expected);
}

// The C entry's output is built once memory is back, so that only the
// outcome can make it the static one.
void check_output(const Case& c, qm::DeriveOutcome outcome) {
  QmOutput* out = qm::output_of(qm::move(outcome));
  if (out->abort_message == nullptr) {
    fail(c.name, "the C entry's output carries no abort message");
  } else if (!has_text(out->abort_message, out->abort_len, c.output)) {
    fail(c.name, "the C entry's output has the wrong abort message");
  }
  qm_output_free(out);
}

void check_case(const Case& c) {
  std::fprintf(stderr, "case: %s\n", c.name);
  const bool armed = c.armed;
  qm::DeriveOutcome outcome = qm::run_derive(c.prepare, &armed, qm::ErrorForm::Tokens);
  failing_new::disarm();
  if (outcome.status != qm::DeriveOutcome::Status::Abort) fail(c.name, "not an abort");
  if (outcome.message.view() != qm::StrView(c.message)) fail(c.name, "wrong message");
  if (outcome.out_of_memory != c.out_of_memory) fail(c.name, "wrong out-of-memory mark");
  if (outcome.start != c.start || outcome.end != c.end) fail(c.name, "wrong blamed range");
  check_output(c, qm::move(outcome));
}

// Through the C entry, with no memory from the start: decoding and the
// derive fail, and so does the message of their failure.
void check_c_entry() {
  std::fprintf(stderr, "case: C entry, no memory at all\n");
  failing_new::arm();
  QmOutput* out = qm_derive(nullptr, 0, nullptr, 0);
  failing_new::disarm();
  if (out == nullptr || out->abort_message == nullptr ||
      !has_text(out->abort_message, out->abort_len, kStaticOutOfMemory)) {
    fail("C entry", "no static out-of-memory abort");
  }
  qm_output_free(out);
}

}  // namespace

int main() {
  for (const Case& c : kCases) check_case(c);
  check_c_entry();
  if (failures != 0) {
    std::fprintf(stderr, "%d failed checks\n", failures);
    return 1;
  }
  return 0;
}
