// The C entry: decode the records, parse, derive, render an error, encode.
// Nothing but a token stream or an abort message leaves this file.
#include "lib.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "entry.hpp"
#include "syntax/abort.hpp"
#include "syntax/tokens.hpp"

static_assert(sizeof(QmRecord) == sizeof(qm::Token), "records cross the boundary as they are");

namespace {

struct OwnedOutput {
  QmOutput header{};
  qm::TokenStream stream;
  std::string abort_message;
};

// Rejects records that do not describe one well-formed forest, so that no
// index taken from them can leave its array.
bool records_are_well_formed(const QmRecord* tokens, size_t len, size_t text_len) {
  if (len >= qm::kMixedSite) return false;
  for (size_t i = 0; i < len; ++i) {
    const QmRecord& r = tokens[i];
    if (r.kind > static_cast<uint8_t>(qm::TokenKind::Group)) return false;
    if (r.text_begin > text_len || r.text_len > text_len - r.text_begin) return false;
    if (r.end <= i || r.end > len) return false;
    if (r.kind != static_cast<uint8_t>(qm::TokenKind::Group) && r.end != i + 1) return false;
  }
  // A subtree must end within its parent: walk every level with a stack of
  // enclosing ends.
  std::vector<uint32_t> ends;
  ends.push_back(static_cast<uint32_t>(len));
  for (size_t i = 0; i < len; ++i) {
    while (!ends.empty() && i >= ends.back()) ends.pop_back();
    if (ends.empty() || tokens[i].end > ends.back()) return false;
    if (tokens[i].kind == static_cast<uint8_t>(qm::TokenKind::Group)) {
      ends.push_back(tokens[i].end);
    }
  }
  return true;
}

QmOutput* fill(OwnedOutput* owned) {
  QmOutput& h = owned->header;
  h.tokens = reinterpret_cast<const QmRecord*>(owned->stream.tokens.data());
  h.len = owned->stream.tokens.size();
  h.text = owned->stream.text.data();
  h.text_len = owned->stream.text.size();
  return &h;
}

QmOutput* abort_output(OwnedOutput* owned, std::string message, uint32_t start, uint32_t end) {
  owned->stream = qm::TokenStream{};
  owned->abort_message = std::move(message);
  QmOutput* h = fill(owned);
  h->abort_message = owned->abort_message.c_str();
  h->abort_len = owned->abort_message.size();
  h->abort_start = start;
  h->abort_end = end;
  return h;
}

// Returned when even the output record cannot be allocated.
QmOutput out_of_memory_output = {
    nullptr, 0, nullptr, 0, "quillmark: out of memory", 24, qm::kNoIndex, qm::kNoIndex};

}  // namespace

extern "C" QmOutput* qm_derive(const QmRecord* tokens, size_t len, const char* text,
                               size_t text_len) {
  OwnedOutput* owned = new (std::nothrow) OwnedOutput();
  if (owned == nullptr) return &out_of_memory_output;
  try {
    if ((len != 0 && tokens == nullptr) || (text_len != 0 && text == nullptr) ||
        !records_are_well_formed(tokens, len, text_len)) {
      return abort_output(owned, "internal error in quillmark: malformed token records",
                          qm::kNoIndex, qm::kNoIndex);
    }
    qm::TokenBuffer input;
    input.text.assign(text, text_len);
    input.tokens.resize(len);
    if (len != 0) std::memcpy(input.tokens.data(), tokens, len * sizeof(qm::Token));
    for (size_t i = 0; i < len; ++i) input.tokens[i].span = static_cast<qm::Span>(i);
    owned->stream = qm::derive_error(input);
    return fill(owned);
  } catch (qm::Abort& abort) {
    return abort_output(owned, std::move(abort.message), abort.blamed_start, abort.blamed_end);
  } catch (const std::bad_alloc&) {
    return abort_output(owned, "internal error in quillmark: out of memory", qm::kNoIndex,
                        qm::kNoIndex);
  } catch (const std::exception& e) {
    return abort_output(owned, std::string("internal error in quillmark: ") + e.what(),
                        qm::kNoIndex, qm::kNoIndex);
  } catch (...) {
    return abort_output(owned, "internal error in quillmark: unknown exception", qm::kNoIndex,
                        qm::kNoIndex);
  }
}

extern "C" void qm_output_free(QmOutput* output) {
  if (output == nullptr || output == &out_of_memory_output) return;
  // The header is the first member, so the owner starts at the same address.
  delete reinterpret_cast<OwnedOutput*>(output);
}
