// Fuzzes the derive from Rust source text: the lexer, then the derive with
// the spans the lexer assigns, every answer checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "check_output.hpp"
#include "lex/lex.hpp"
#include "run_derive.hpp"
#include "syntax/abort.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lexed = qm::lex(std::string_view(reinterpret_cast<const char*>(data), size));
  auto* source = std::get_if<qm::LexedSource>(&lexed);
  if (source == nullptr) return 0;
  if (source->ranges.size() != source->buffer.tokens.size()) __builtin_trap();
  for (const qm::ByteRange& r : source->ranges) {
    if (r.begin > r.end || r.end > size) __builtin_trap();
  }
  std::string first_answer;
  for (int call = 0; call < 2; ++call) {
    std::string answer;
    try {
      qm::TokenStream out = qm::derive_error(source->buffer);
      qm::fuzz::check_stream(out.tokens.data(), out.tokens.size(), std::string_view(out.text),
                             source->buffer.size());
      answer.assign(reinterpret_cast<const char*>(out.tokens.data()),
                    out.tokens.size() * sizeof(qm::Token));
      answer += std::string_view(out.text);
    } catch (qm::Abort& abort) {
      qm::fuzz::check_abort_message(std::string_view(abort.message));
      answer = "abort: " + std::string(abort.message);
    }
    // Nothing may carry over from one derive to the next.
    if (call == 0) {
      first_answer = std::move(answer);
    } else if (answer != first_answer) {
      __builtin_trap();
    }
  }
  return 0;
}
