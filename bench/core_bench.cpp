// Throughput of the core alone, through the same C entry the host adapter
// calls: decode the records, parse, expand, encode. The records are lexed
// once, outside the timed loop, since the compiler does that part for real.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <variant>

#include "lex/lex.hpp"
#include "lib.h"
#include "syntax/tokens.hpp"

namespace {

const char kNamedStruct[] = R"(
/// Connection to {host}:{port} failed after {attempts} attempts
pub struct Connection { host: String, port: u16, attempts: u32 }
)";

const char kGenericTuple[] = R"(
/// Debug view {0:?} #{1}
pub struct Inspect<T: Debug>(T, u32);
)";

const char kUnitStruct[] = R"(
/// The operation timed out
pub struct Timeout;
)";

// Mixes unit, tuple and named variants, with the generic T reached through {0} in one message and
// through {found} in another.
const char kGenericEnum[] = R"(
pub enum Parse<T> {
    /// Invalid token {0} at {1}
    Invalid(T, usize),
    /// Expected {expected:?}, found {found}
    Mismatch { expected: &'static str, found: T },
    /// Unexpected end
    End,
    /// Nested: {inner}
    Nested { inner: String },
    /// Too deep ({0} levels)
    Depth(u32),
    /// Empty input
    Empty,
}
)";

const char kPrefixedEnum[] = R"(
/// Storage failure
#[prefix_enum_doc_attributes]
pub enum Storage {
    /// Disk full on {device}
    DiskFull { device: String, free: u64 },
    /// Permission denied for {0:?}
    Denied(String),
    /// Unexpected end of input
    Eof,
    /// Read {got} bytes,
    /// expected {expected:>6}
    Short { got: usize, expected: usize },
}
)";

// Cycles by i % 3 through a unit, a tuple and a named variant, so 1000 variants split into 334,
// 333 and 333. T is used by the tuple form alone, so a count below 2 leaves it unused.
std::string enum_of_variants(int count) {
  std::string source = "pub enum Many<T> {\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
      case 0:
        source += "    /// Variant " + n + " is a unit\n    Unit" + n + ",\n";
        break;
      case 1:
        source += "    /// Variant " + n + " holds {0:>8} and {1:?}\n    Pair" + n + "(T, u64),\n";
        break;
      default:
        source += "    /// Variant " + n + " at {line}:{column}\n    Place" + n +
                  " { line: u32, column: u32, file: String },\n";
        break;
    }
  }
  return source + "}\n";
}

// Grows the message and the field list in step, so each field is named once in a single doc line.
// A count of 2 gives the message "Record f0={f0} f1={f1:?}", with odd fields in the Debug form.
std::string struct_of_fields(int count) {
  std::string doc = "/// Record";
  std::string fields;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    doc += " f" + n + "={f" + n + (i % 2 ? ":?}" : "}");
    fields += "    f" + n + ": u64,\n";
  }
  return doc + "\npub struct Wide {\n" + fields + "}\n";
}

// Runs the derive over one lexed item per iteration; the input is checked
// once so that a broken derive reports an error instead of a fast number.
void run_derive(benchmark::State& state, const std::string& source) {
  // Has to outlive the timed loop: buffer is a reference into it, and records points at its token
  // storage.
  auto lexed = qm::lex(source);
  if (const auto* error = std::get_if<qm::LexError>(&lexed)) {
    state.SkipWithError(("lex: " + error->message).c_str());
    return;
  }
  const qm::TokenBuffer& buffer = std::get<qm::LexedSource>(lexed).buffer;
  // The cast relies on QmRecord and qm::Token sharing one layout, so a change to either has to be
  // made in both.
  const auto* records = reinterpret_cast<const QmRecord*>(buffer.tokens.data());
  const std::size_t len = buffer.tokens.size();

  QmOutput* probe = qm_derive(records, len, buffer.text.data(), buffer.text.size());
  const bool aborted = probe->abort_message != nullptr;
  const bool empty = probe->len == 0;
  const std::size_t out_len = probe->len;
  // Copied before the probe is freed, since the text belongs to the output; the same goes for the
  // flags and the length above.
  std::string message = aborted ? std::string(probe->abort_message, probe->abort_len) : "";
  qm_output_free(probe);
  if (aborted || empty) {
    state.SkipWithError(aborted ? ("abort: " + message).c_str() : "empty output");
    return;
  }

  // The free sits inside the loop, so the measured time covers building and releasing an output,
  // and memory does not pile up across iterations.
  for (auto _ : state) {
    QmOutput* output = qm_derive(records, len, buffer.text.data(), buffer.text.size());
    benchmark::DoNotOptimize(output->len);
    qm_output_free(output);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["in_tokens"] = static_cast<double>(len);
  state.counters["out_tokens"] = static_cast<double>(out_len);
  // kIsRate divides the total by the measured time: 50 tokens over 1000 iterations in 0.01 s reads
  // as 5,000,000 tokens per second.
  state.counters["tokens_per_s"] =
      benchmark::Counter(static_cast<double>(len) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The macro wraps its arguments in a call to run_derive, so the source string is built again
// whenever the library enters the function, but before the timed loop starts.
BENCHMARK_CAPTURE(run_derive, named_struct, std::string(kNamedStruct));
BENCHMARK_CAPTURE(run_derive, generic_tuple_struct, std::string(kGenericTuple));
BENCHMARK_CAPTURE(run_derive, unit_struct, std::string(kUnitStruct));
BENCHMARK_CAPTURE(run_derive, generic_enum_6, std::string(kGenericEnum));
BENCHMARK_CAPTURE(run_derive, prefixed_enum_4, std::string(kPrefixedEnum));
BENCHMARK_CAPTURE(run_derive, enum_1000_variants, enum_of_variants(1000));
BENCHMARK_CAPTURE(run_derive, struct_500_fields, struct_of_fields(500));

}  // namespace

BENCHMARK_MAIN();
