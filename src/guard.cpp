#include "guard.hpp"

namespace qm {
namespace {

QmOutput out_of_memory = {nullptr, 0,        nullptr, 0, "quillmark: out of memory",
                          24,      kNoIndex, kNoIndex};

}  // namespace

QmOutput* fill_output(OwnedOutput* owned) {
  QmOutput& h = owned->header;
  h.tokens = reinterpret_cast<const QmRecord*>(owned->stream.tokens.data());
  h.len = owned->stream.tokens.size();
  h.text = owned->stream.text.data();
  h.text_len = owned->stream.text.size();
  return &h;
}

QmOutput* abort_output(OwnedOutput* owned, std::string message, std::uint32_t start,
                       std::uint32_t end) {
  owned->stream = TokenStream{};
  owned->abort_message = std::move(message);
  QmOutput* h = fill_output(owned);
  h->abort_message = owned->abort_message.c_str();
  h->abort_len = owned->abort_message.size();
  h->abort_start = start;
  h->abort_end = end;
  return h;
}

QmOutput* out_of_memory_output() { return &out_of_memory; }

void free_output(QmOutput* output) {
  if (output == nullptr || output == &out_of_memory) return;
  // The header is the first member, so the owner starts at the same address.
  delete reinterpret_cast<OwnedOutput*>(output);
}

}  // namespace qm
