#include "derive_item.hpp"

#include <utility>

#include "expand.hpp"
#include "run_derive.hpp"
#include "syntax/parse.hpp"

namespace qm::tools {

namespace {

// Byte ranges of item-input spans; spans the input does not own (call-site,
// mixed-site, or out of range) fall back to the item's first token and the
// item's last token.
class Blame {
 public:
  Blame(const qm::LexedSource& file, const FoundItem& item, const ItemInput& input)
      : file_(file), item_(item), input_(input) {}

  void set(std::uint32_t& begin, std::uint32_t& end, qm::Span start_span, qm::Span end_span) const {
    bool start_known = known(start_span);
    bool end_known = known(end_span);
    std::uint32_t first = start_known ? input_.origin[start_span] : item_.first;
    std::uint32_t last =
        end_known ? input_.origin[end_span] : (start_known ? first : last_of_item());
    begin = begin_of(first);
    end = end_of(last);
    if (end < begin) end = begin;
  }

  // What the derive saw starts after the removed derive attributes.
  void set_item_head(DerivedItem& out) const {
    out.begin = begin_of(input_.origin.empty() ? item_.first : input_.origin.front());
    out.end = end_of(item_.name);
  }

 private:
  bool known(qm::Span span) const { return span < input_.origin.size(); }
  std::uint32_t last_of_item() const {
    return input_.origin.empty() ? item_.first : input_.origin.back();
  }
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

// The errors after the first of an enum refused for its messages, from the
// derive run again to keep them; none when it fails in any way the first
// run did not, since the first error is told either way. Run here, for the
// few items refused, rather than kept by the core's outcome: that cost
// every build that compiles the core 0.02 G more instructions.
std::vector<DerivedItem::LaterError> later_errors(const ItemInput& input, const Blame& blame) {
  std::vector<DerivedItem::LaterError> out;
  try {
    qm::Result<qm::DeriveInput> item = qm::parse_derive_input(input.buffer);
    if (!item.ok()) return out;
    qm::RefusedEnum refused;
    qm::Result<qm::TokenStream> generated = qm::derive(input.buffer, item.value(), &refused);
    if (generated.ok()) return out;
    for (const qm::Error& e : refused.later) {
      DerivedItem::LaterError later;
      later.message = std::string(e.message);
      blame.set(later.begin, later.end, e.start, e.end);
      out.push_back(std::move(later));
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

DerivedItem::Stage stage_of(qm::Stage stage) {
  return stage == qm::Stage::Parse ? DerivedItem::Stage::Parse : DerivedItem::Stage::Derive;
}

}  // namespace

DerivedItem derive_item(const qm::LexedSource& file, const FoundItem& item,
                        const ItemInput& input) {
  qm::DeriveOutcome derived = qm::run_derive(input.buffer);
  DerivedItem out;
  switch (derived.status) {
    case qm::DeriveOutcome::Status::Tokens:
      out.output = std::move(derived.tokens);
      return out;
    case qm::DeriveOutcome::Status::Error:
      out.status = DerivedItem::Status::Error;
      out.stage = stage_of(derived.stage);
      break;
    case qm::DeriveOutcome::Status::Abort:
      out.status = DerivedItem::Status::Abort;
      out.stage = DerivedItem::Stage::Derive;
      break;
  }
  out.message = derived.out_of_memory ? std::string("quillmark: out of memory")
                                      : std::string(derived.message);
  const Blame blame(file, item, input);
  if (out.status == DerivedItem::Status::Abort && derived.start == qm::kNoIndex &&
      derived.end == qm::kNoIndex) {
    blame.set_item_head(out);
  } else {
    blame.set(out.begin, out.end, derived.start, derived.end);
  }
  if (out.status == DerivedItem::Status::Error && out.stage == DerivedItem::Stage::Derive) {
    out.later = later_errors(input, blame);
  }
  return out;
}

}  // namespace qm::tools
