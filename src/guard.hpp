// The boundary's guard: whatever the derive does, the host receives either
// tokens or an abort message, never an exception.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "lib.h"
#include "syntax/abort.hpp"
#include "syntax/tokens.hpp"

namespace qm {

// The output header with everything it points into; released as a whole
// by qm_output_free.
struct OwnedOutput {
  QmOutput header{};
  TokenStream stream;
  std::string abort_message;
};

QmOutput* fill_output(OwnedOutput* owned);
QmOutput* abort_output(OwnedOutput* owned, std::string message, std::uint32_t start,
                       std::uint32_t end);
// A static output for when even the header cannot be allocated.
QmOutput* out_of_memory_output();
void free_output(QmOutput* output);

// Runs `derive` (which returns a TokenStream) and hands back the output
// header: its tokens, or the message of an abort or of any exception, the
// latter marked as an internal error. Never throws.
template <typename F>
QmOutput* run_guarded(F&& derive) noexcept {
  auto* owned = new (std::nothrow) OwnedOutput();
  if (owned == nullptr) return out_of_memory_output();
  try {
    owned->stream = derive();
    return fill_output(owned);
  } catch (Abort& abort) {
    return abort_output(owned, std::move(abort.message), abort.blamed_start, abort.blamed_end);
  } catch (const std::bad_alloc&) {
    return abort_output(owned, "internal error in quillmark: out of memory", kNoIndex, kNoIndex);
  } catch (const std::exception& e) {
    return abort_output(owned, std::string("internal error in quillmark: ") + e.what(), kNoIndex,
                        kNoIndex);
  } catch (...) {
    return abort_output(owned, "internal error in quillmark: unknown exception", kNoIndex,
                        kNoIndex);
  }
}

}  // namespace qm
