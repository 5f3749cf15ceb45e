#include "guard.hpp"

#include <cstddef>
#include <new>

#include "syntax/lang.hpp"

namespace qm {
namespace {

struct OwnedOutput;

// The header and the way back to its owner. A standard-layout struct and
// its first member share their address, so the header that the host hands
// back converts to this block; the owner, which holds C++ containers, is
// reached through a pointer rather than by a cast that no rule covers.
struct OutputBlock {
  QmOutput header;
  OwnedOutput* owner;
};
static_assert(__is_standard_layout(OutputBlock));
static_assert(offsetof(OutputBlock, header) == 0);

struct OwnedOutput {
  OutputBlock block{};
  DeriveOutcome outcome;
};

constexpr char kOutOfMemory[] = "quillmark: out of memory";
OutputBlock out_of_memory = {{nullptr, 0, nullptr, 0, kOutOfMemory, sizeof kOutOfMemory - 1},
                             nullptr};

}  // namespace

QmOutput* output_of(DeriveOutcome outcome) noexcept {
  if (outcome.out_of_memory) return &out_of_memory.header;
  auto* owned = new (std::nothrow) OwnedOutput();
  if (owned == nullptr) return &out_of_memory.header;
  owned->block.owner = owned;
  owned->outcome = qm::move(outcome);
  const DeriveOutcome& kept = owned->outcome;
  QmOutput& h = owned->block.header;
  if (kept.status == DeriveOutcome::Status::Abort) {
    h.abort_message = kept.message.c_str();
    h.abort_len = kept.message.size();
    return &h;
  }
  h.tokens = reinterpret_cast<const QmRecord*>(kept.tokens.tokens.data());
  h.len = kept.tokens.tokens.size();
  h.text = kept.tokens.text.data();
  h.text_len = kept.tokens.text.size();
  return &h;
}

void free_output(QmOutput* output) noexcept {
  if (output == nullptr) return;
  delete reinterpret_cast<OutputBlock*>(output)->owner;
}

}  // namespace qm
