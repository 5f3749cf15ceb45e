// Runs the derive on the deepest input of each nesting shape that the parser
// accepts, on a thread whose stack is painted beforehand, and checks how much
// of it the derive wrote against the budget a derive may take from the
// compiler's thread. One level deeper must give "nesting too deep". Built
// with the proc-macro's own flags, not the test build's: sanitizers and -O0
// change every frame.
#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "lex/lex.hpp"
#include "run_derive.hpp"

namespace {

constexpr std::size_t kPaintedStack = 16u << 20;
constexpr std::size_t kBudget = 1u << 20;
constexpr unsigned char kPaint = 0xA5;

struct Job {
  const qm::TokenBuffer* input = nullptr;
  bool too_deep = false;
};

void* run_derive(void* arg) {
  Job* job = static_cast<Job*>(arg);
  qm::TokenStream out = qm::derive_error(*job->input);
  job->too_deep = out.text.find("nesting too deep") != std::string::npos;
  return nullptr;
}

struct Run {
  std::size_t stack_used = 0;
  bool too_deep = false;
};

// The stack grows down from the end of the buffer; what the derive never
// reached still holds the paint.
Run run_on_painted_stack(const qm::TokenBuffer& input) {
  std::vector<unsigned char> stack(kPaintedStack, kPaint);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack.data(), stack.size());
  Job job;
  job.input = &input;
  pthread_t thread;
  Run run;
  if (pthread_create(&thread, &attr, run_derive, &job) != 0) {
    std::fprintf(stderr, "cannot start the probe thread\n");
    std::exit(2);
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  std::size_t untouched = 0;
  while (untouched < stack.size() && stack[untouched] == kPaint) ++untouched;
  run.stack_used = stack.size() - untouched;
  run.too_deep = job.too_deep;
  return run;
}

struct Shape {
  const char* name;
  const char* head;  // before the nesting
  const char* open;  // repeated `levels` times
  const char* core;
  const char* close;  // repeated `levels` times
  const char* tail;
  int required = 0;  // levels that must be accepted
};

const Shape kShapes[] = {
    {"Option<...>", "struct S { a: ", "Option<", "u8", ">", " }", 2000},
    {"Box<dyn AsRef<...>>", "struct S { a: ", "Box<dyn AsRef<", "u8", ">>", " }", 500},
    {"(...) type", "struct S { a: ", "(", "u8", ")", " }"},
    {"[...; 1] type", "struct S { a: ", "[", "u8", "; 1]", " }"},
    {"fn() -> ...", "struct S { a: ", "fn() -> ", "u8", "", " }"},
    {"(...) bound", "struct S<T: ", "(", "Tr", ")", ">(T);"},
    {"Tr<X: ...> constraint", "struct S<T: ", "Tr<X: ", "Tr", ">", ">(T);"},
    {"<... as Tr>::X", "struct S { a: ", "<", "u8", " as Tr>::X", " }"},
    {"closure body", "enum E { A = ", "|a| ", "1", "", " }"},
    {"if condition", "enum E { A = ", "if ", "x", " {}", " }"},
    {"break value", "enum E { A = ", "break ", "1", "", " }"},
    {"array length with a turbofish", "struct S { a: ", "[u8; f::<", "u8", ">()]", " }"},
};

std::string repeat(const char* piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

Run derive_at(const Shape& shape, int levels) {
  std::string source = std::string("/// m\n") + shape.head + repeat(shape.open, levels) +
                       shape.core + repeat(shape.close, levels) + shape.tail;
  auto lexed = qm::lex(source);
  if (!std::holds_alternative<qm::LexedSource>(lexed)) {
    std::fprintf(stderr, "%s: the probe's source does not lex\n", shape.name);
    std::exit(2);
  }
  return run_on_painted_stack(std::get<qm::LexedSource>(lexed).buffer);
}

}  // namespace

int main() {
  bool ok = true;
  std::size_t worst = 0;
  for (const Shape& shape : kShapes) {
    // The deepest accepted input of this shape, found by halving.
    int accepted = 0;
    int rejected = 1;
    while (!derive_at(shape, rejected).too_deep) {
      accepted = rejected;
      rejected *= 2;
    }
    while (rejected - accepted > 1) {
      int mid = accepted + (rejected - accepted) / 2;
      (derive_at(shape, mid).too_deep ? rejected : accepted) = mid;
    }
    Run deepest = derive_at(shape, accepted);
    Run shallow = derive_at(shape, accepted / 2);
    double per_level = static_cast<double>(deepest.stack_used - shallow.stack_used) /
                       static_cast<double>(accepted - accepted / 2);
    std::printf("%-30s %5d levels: %7zu bytes, %4.0f per level; %d levels: %s\n", shape.name,
                accepted, deepest.stack_used, per_level, rejected,
                derive_at(shape, rejected).too_deep ? "nesting too deep" : "ACCEPTED");
    if (deepest.stack_used > worst) worst = deepest.stack_used;
    if (deepest.stack_used > kBudget || accepted < shape.required) ok = false;
  }
  std::printf("deepest accepted input: %zu bytes of stack (budget %zu)\n", worst, kBudget);
  return ok ? 0 : 1;
}
