// The C entry: decode the records, parse, derive, render an error, encode
// into the output header that the host reads and hands back to be freed.
// Nothing but a token stream or an abort message leaves this file.
#include "lib.hpp"

#include <cstddef>
#include <new>

#include "lib.h"
#include "run_derive.hpp"
#include "syntax/bytes.hpp"
#include "syntax/group_stack.hpp"
#include "syntax/lang.hpp"
#include "syntax/tokens.hpp"

// The adapter in lib.rs mirrors these layouts and asserts the same sizes.
static_assert(sizeof(QmRecord) == sizeof(qm::Token), "records cross the boundary as they are");
static_assert(sizeof(QmRecord) == 20 && alignof(QmRecord) == 4);
static_assert(sizeof(QmOutput) == 6 * sizeof(void*) && sizeof(size_t) == sizeof(void*));

namespace {

// Rejects records that do not describe one well-formed forest, so that no
// index taken from them can leave its array. One pass: the limit of the
// innermost open group is never past the end of the array, so a record
// that ends within it ends within its parent and within the array.
bool records_are_well_formed(const QmRecord* tokens, size_t len, size_t text_len) {
  if (len >= qm::kMixedSiteAt) return false;
  qm::GroupStack groups(static_cast<uint32_t>(len));
  for (uint32_t i = 0; i < len; ++i) {
    const QmRecord& r = tokens[i];
    while (groups.innermost_ends_by(i)) groups.close();
    if (r.kind > static_cast<uint8_t>(qm::TokenKind::Group)) return false;
    if (r.text_begin > text_len || r.text_len > text_len - r.text_begin) return false;
    if (r.end <= i || r.end > groups.limit()) return false;
    if (r.kind == static_cast<uint8_t>(qm::TokenKind::Group)) {
      groups.open(r.end);
    } else if (r.end != i + 1) {
      return false;
    }
  }
  return true;
}

struct Records {
  const QmRecord* tokens;
  size_t len;
  const char* text;
  size_t text_len;
};

void decode_records(const void* context, qm::TokenBuffer& input) {
  const Records& r = *static_cast<const Records*>(context);
  if ((r.len != 0 && r.tokens == nullptr) || (r.text_len != 0 && r.text == nullptr) ||
      !records_are_well_formed(r.tokens, r.len, r.text_len)) {
    qm::raise_internal_error("malformed token records");
  }
  input.text.assign(r.text, r.text_len);
  input.tokens.resize(r.len);
  if (r.len != 0) qm::copy_bytes(input.tokens.data(), r.tokens, r.len * sizeof(qm::Token));
  for (size_t i = 0; i < r.len; ++i) input.tokens[i].span = static_cast<qm::Span>(i);
}

}  // namespace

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

}  // namespace qm

extern "C" QmOutput* qm_derive(const QmRecord* tokens, size_t len, const char* text,
                               size_t text_len) {
  const Records records{tokens, len, text, text_len};
  return qm::output_of(qm::run_derive(decode_records, &records, qm::ErrorForm::Tokens));
}

extern "C" void qm_output_free(QmOutput* output) {
  if (output == nullptr) return;
  delete reinterpret_cast<qm::OutputBlock*>(output)->owner;
}
