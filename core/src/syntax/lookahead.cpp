/*
 * Collects the distinct alternatives for one position and turns them into message text: `add`
 * fills or restarts the record, `holds` tells whether it applies, `describe` joins it.
 */
#include "lookahead.hpp"

#include "assert.hpp"
#include "str.hpp"

namespace qm::syntax {
namespace {

// Opening characters in Delimiter order; None is never peeked for.
constexpr StrView kOpenings = "({[";

Str render_expectation(const Expectation& e) {
  if (!e.quoted) return Str(e.text);
  Str out = "`";
  out += e.text;
  out += '`';
  return out;
}

}  // namespace

StrView punct_text(char c) {
  std::size_t at = kPunctChars.find(c);
  QM_ASSERT(at != StrView::npos);
  return kPunctChars.substr(at, 1);
}

StrView opening_text(Delimiter d) {
  QM_ASSERT(d != Delimiter::None);
  return kOpenings.substr(static_cast<std::size_t>(d), 1);
}

void Lookahead::add(std::uint32_t pos, std::uint32_t scope, Expectation what) {
  // An index alone is ambiguous: the end of a group and the token after it share one, and only
  // `scope` tells them apart.
  if (pos != pos_ || scope != scope_) {
    pos_ = pos;
    scope_ = scope;
    count_ = 0;
  }
  // Repeated peeks take no second slot, so `kCapacity` bounds distinct alternatives, not calls.
  for (int i = 0; i < count_; ++i) {
    if (tried_[i].text == what.text && tried_[i].quoted == what.quoted) return;
  }
  QM_ASSERT(count_ < kCapacity);
  tried_[count_++] = what;
}

bool Lookahead::holds(std::uint32_t pos, std::uint32_t scope) const {
  return count_ > 0 && pos == pos_ && scope == scope_;
}

Str Lookahead::describe() const {
  Str items[kCapacity];
  // Rendered before sorting, so the backticks take part in the comparison.
  for (int i = 0; i < count_; ++i) items[i] = render_expectation(tried_[i]);
  // A handful of items: insertion sort, without <algorithm> in the core.
  for (int i = 1; i < count_; ++i) {
    for (int j = i; j > 0 && items[j] < items[j - 1]; --j) items[j].swap(items[j - 1]);
  }
  // An empty record would yield a bare "one of ", so `holds` must be true first.
  if (count_ == 1) return items[0];
  Str out = "one of ";
  for (int i = 0; i < count_; ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out;
}

}  // namespace qm::syntax
