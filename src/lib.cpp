// The C entry: decode the records, parse, derive, render an error, encode.
// Nothing but a token stream or an abort message leaves this file.
#include "lib.h"

#include <cstring>
#include <string>
#include <vector>

#include "entry.hpp"
#include "guard.hpp"
#include "syntax/abort.hpp"
#include "syntax/tokens.hpp"

static_assert(sizeof(QmRecord) == sizeof(qm::Token), "records cross the boundary as they are");

namespace {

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

}  // namespace

extern "C" QmOutput* qm_derive(const QmRecord* tokens, size_t len, const char* text,
                               size_t text_len) {
  return qm::run_guarded([&] {
    if ((len != 0 && tokens == nullptr) || (text_len != 0 && text == nullptr) ||
        !records_are_well_formed(tokens, len, text_len)) {
      qm::raise_abort("internal error in quillmark: malformed token records");
    }
    qm::TokenBuffer input;
    input.text.assign(text, text_len);
    input.tokens.resize(len);
    if (len != 0) std::memcpy(input.tokens.data(), tokens, len * sizeof(qm::Token));
    for (size_t i = 0; i < len; ++i) input.tokens[i].span = static_cast<qm::Span>(i);
    return qm::derive_error(input);
  });
}

extern "C" void qm_output_free(QmOutput* output) { qm::free_output(output); }
