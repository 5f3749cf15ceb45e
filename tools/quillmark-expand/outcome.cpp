/*
 * Runs the derive on one item and turns its result or failure into an `Outcome`. `derive_item`
 * parses the item's tokens, generates the output from the parsed item, and returns at the first
 * error; exceptions from either step are caught and become an abort. `Blame` turns the token spans
 * of a failure into file byte ranges through `ItemInput::origin`, which gives the file token
 * behind each input token.
 */
#include "outcome.hpp"

#include <exception>
#include <new>

#include "expand.hpp"
#include "syntax/abort.hpp"
#include "syntax/error.hpp"
#include "syntax/parse.hpp"

namespace qmx {

namespace {

// Byte ranges of item-input spans; spans the input does not own (call-site,
// mixed-site, or out of range) fall back to the item's first token and the
// item's last token.
class Blame {
 public:
  Blame(const qm::LexedSource& file, const FoundItem& item, const ItemInput& input)
      : file_(file), item_(item), input_(input) {}

  // With a known start and an unknown end, the range ends at the start token, not at the end of
  // the item; with neither known it runs from the item's first token to its last. An end that lies
  // before the start collapses to an empty range at the start.
  void set(Outcome& out, qm::Span start, qm::Span end) const {
    bool start_known = known(start);
    bool end_known = known(end);
    std::uint32_t first = start_known ? input_.origin[start] : item_.first;
    std::uint32_t last = end_known ? input_.origin[end] : (start_known ? first : last_of_item());
    out.begin = begin_of(first);
    out.end = end_of(last);
    if (out.end < out.begin) out.end = out.begin;
  }

  // What the derive saw starts after the removed derive attributes.
  void set_item_head(Outcome& out) const {
    out.begin = begin_of(input_.origin.empty() ? item_.first : input_.origin.front());
    out.end = end_of(item_.name);
  }

 private:
  bool known(qm::Span span) const { return span < input_.origin.size(); }
  std::uint32_t last_of_item() const {
    return input_.origin.empty() ? item_.first : input_.origin.back();
  }
  // A token index past the file's ranges yields offset 0 instead of reading out of bounds.
  std::uint32_t begin_of(std::uint32_t token) const {
    return token < file_.ranges.size() ? file_.ranges[token].begin : 0;
  }
  // A group's range runs through its closing delimiter.
  std::uint32_t end_of(std::uint32_t token) const {
    return token < file_.ranges.size() ? file_.ranges[token].end : 0;
  }

  const qm::LexedSource& file_;
  const FoundItem& item_;
  const ItemInput& input_;
};

Outcome fail(Outcome::Status status, Outcome::Stage stage, std::string message) {
  Outcome out;
  out.status = status;
  out.stage = stage;
  out.message = std::move(message);
  return out;
}

}  // namespace

Outcome derive_item(const qm::LexedSource& file, const FoundItem& item, const ItemInput& input) {
  // Built outside the `try` so that the handlers can still use it.
  Blame blame(file, item, input);
  try {
    qm::Result<qm::DeriveInput> parsed = qm::parse_derive_input(input.buffer);
    if (!parsed.ok()) {
      const qm::Error& e = parsed.error();
      Outcome out = fail(Outcome::Status::Error, Outcome::Stage::Parse, e.message);
      blame.set(out, e.start, e.end);
      return out;
    }
    qm::Result<qm::TokenStream> generated = qm::derive(input.buffer, parsed.value());
    if (!generated.ok()) {
      const qm::Error& e = generated.error();
      Outcome out = fail(Outcome::Status::Error, Outcome::Stage::Derive, e.message);
      blame.set(out, e.start, e.end);
      return out;
    }
    Outcome out;
    out.output = std::move(generated.value());
    return out;
  } catch (qm::Abort& abort) {
    Outcome out = fail(Outcome::Status::Abort, Outcome::Stage::Derive, std::move(abort.message));
    // With no blamed token at all the item's head is marked; one blamed index is enough for `set`,
    // which fills in the other.
    if (abort.blamed_start == qm::kNoIndex && abort.blamed_end == qm::kNoIndex) {
      blame.set_item_head(out);
    } else {
      blame.set(out, abort.blamed_start, abort.blamed_end);
    }
    return out;
  } catch (const std::bad_alloc&) {
    // `std::bad_alloc` derives from `std::exception`, so this handler must stay ahead of the
    // general one to keep its message.
    Outcome out = fail(Outcome::Status::Abort, Outcome::Stage::Derive,
                       "internal error in quillmark: out of memory");
    blame.set_item_head(out);
    return out;
  } catch (const std::exception& e) {
    Outcome out = fail(Outcome::Status::Abort, Outcome::Stage::Derive,
                       std::string("internal error in quillmark: ") + e.what());
    blame.set_item_head(out);
    return out;
  } catch (...) {
    Outcome out = fail(Outcome::Status::Abort, Outcome::Stage::Derive,
                       "internal error in quillmark: unknown exception");
    blame.set_item_head(out);
    return out;
  }
}

}  // namespace qmx
