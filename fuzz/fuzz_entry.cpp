// Fuzzes the C entry the way the compiler's adapter calls it: records in,
// records or an abort message out, every answer checked.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "check_output.hpp"
#include "item_decoder.hpp"
#include "lib.h"

namespace {

// A leading 0xFF asks for one record to be damaged, so the entry's own
// record check is fuzzed too: whatever it lets through must still derive.
void damage(qm::TokenBuffer& buffer, const std::uint8_t* how) {
  if (buffer.tokens.empty()) return;
  std::uint32_t index = (how[0] | how[1] << 8) % buffer.size();
  auto* bytes = reinterpret_cast<std::uint8_t*>(&buffer.tokens[index]);
  bytes[how[2] % sizeof(qm::Token)] = how[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool damaged = size > 5 && data[0] == 0xFF;
  qm::TokenBuffer input =
      damaged ? qm::fuzz::decode_item(data + 5, size - 5) : qm::fuzz::decode_item(data, size);
  if (damaged) damage(input, data + 1);
  static_assert(sizeof(QmRecord) == sizeof(qm::Token));
  const auto* records = reinterpret_cast<const QmRecord*>(input.tokens.data());
  QmOutput* out = qm_derive(records, input.tokens.size(), input.text.data(), input.text.size());
  if (out == nullptr) __builtin_trap();
  if (out->abort_message != nullptr) {
    qm::fuzz::check_abort_message(std::string_view(out->abort_message, out->abort_len));
  } else {
    qm::fuzz::check_stream(reinterpret_cast<const qm::Token*>(out->tokens), out->len,
                           std::string_view(out->text, out->text_len), input.size());
  }
  qm_output_free(out);
  return 0;
}
