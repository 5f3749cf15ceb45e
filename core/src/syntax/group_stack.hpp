// The walk over a flat, pre-order token array: the stack of the groups that
// enclose the current index. Every reader of such an array (the C entry's
// check, the previewer's cutting and printing, the tests' printing) keeps
// this stack, so that a group's end is one step and no recursion is needed.
#pragma once

#include <cstdint>

#include "lang.hpp"
#include "tokens.hpp"
#include "vec.hpp"

namespace qm {

class GroupStack {
 public:
  // A walk of tokens up to `end`, which no group can outlast.
  QM_INLINE explicit GroupStack(std::uint32_t end) { levels_.push_back(Level{end, 0}); }

  // The end that the innermost open group (or the walk) imposes.
  QM_INLINE std::uint32_t limit() const { return levels_.back().end; }
  QM_INLINE std::size_t depth() const { return levels_.size() - 1; }

  // Whether the innermost open group has ended by index `i`; close() then
  // leaves it and returns the tag it was opened with.
  QM_INLINE bool innermost_ends_by(std::uint32_t i) const { return depth() > 0 && i >= limit(); }
  QM_INLINE std::uint32_t close() {
    const std::uint32_t tag = levels_.back().tag;
    levels_.pop_back();
    return tag;
  }

  // One past the subtree of `t`, the token at `i`: a group's own end, kept
  // within [i + 1, limit()] so that inconsistent records can never carry a
  // subtree out of its parent.
  std::uint32_t subtree_end(const Token& t, std::uint32_t i) const {
    if (t.kind != TokenKind::Group) return i + 1;
    const std::uint32_t floor = i + 1;
    const std::uint32_t ceiling = limit() > floor ? limit() : floor;
    const std::uint32_t end = t.end > floor ? t.end : floor;
    return end < ceiling ? end : ceiling;
  }

  // Enters a group ending at `end`, with a tag of the caller's choosing.
  QM_INLINE void open(std::uint32_t end, std::uint32_t tag = 0) {
    levels_.push_back(Level{end, tag});
  }

 private:
  struct Level {
    std::uint32_t end;
    std::uint32_t tag;
  };
  Vec<Level> levels_;
};

}  // namespace qm
