/*
 * Finds struct, enum and union items in a token buffer and copies one out as a buffer of its own.
 * The walker scans one nesting level at a time and puts the groups it may enter on a work list, so
 * deep nesting costs no call stack. While scanning, it keeps the attributes and visibility that
 * lead up to an item keyword, then works out where the item ends and which derives to remove.
 * `cut_item` takes such a result with the same file buffer and copies the remaining tokens, noting
 * where each came from.
 */
#include "find_items.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "syntax/group_stack.hpp"

namespace qm::tools {

namespace {

using qm::Delimiter;
using qm::Token;
using qm::TokenBuffer;
using qm::TokenKind;

constexpr std::uint32_t kNone = qm::kNoIndex;

// Words that can follow `struct`, `enum`, `union` or precede `!` only when
// they are not an item's name or a macro's: `union` is an ordinary
// identifier in `for union in`, and `if !x {}` is no macro call.
bool is_reserved_word(std::string_view word) {
  // Only the keywords of every edition: `async`, `await`, `dyn` and `try`
  // name items in 2015-edition code.
  static constexpr std::array<std::string_view, 35> kWords = {
      "as",    "break", "const", "continue", "crate",  "else", "enum",  "extern", "false",
      "fn",    "for",   "if",    "impl",     "in",     "let",  "loop",  "match",  "mod",
      "move",  "mut",   "pub",   "ref",      "return", "self", "Self",  "static", "struct",
      "super", "trait", "true",  "type",     "unsafe", "use",  "where", "while"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

class Walker {
 public:
  Walker(const TokenBuffer& file, bool all_items) : file_(file), all_items_(all_items) {}

  std::vector<FoundItem> run() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pending{{0, file_.size()}};
    while (!pending.empty()) {
      // Copied out before the pop, since scan_level pushes onto the same vector.
      auto [begin, end] = pending.back();
      pending.pop_back();
      scan_level(begin, end, pending);
    }
    // The work list is last in, first out, so items are not found in source order.
    std::sort(items_.begin(), items_.end(),
              [](const FoundItem& a, const FoundItem& b) { return a.first < b.first; });
    return std::move(items_);
  }

 private:
  std::string_view text(std::uint32_t i) const {
    const Token& t = file_.tokens[i];
    std::string_view all(file_.text);
    if (t.text_begin > all.size()) return {};
    return all.substr(t.text_begin, t.text_len);
  }
  // The next sibling, kept inside the level whatever `end` says.
  std::uint32_t next(std::uint32_t i, std::uint32_t level_end) const {
    std::uint32_t e = file_.tokens[i].end;
    // Each step advances by at least one token, which the loops here need to finish.
    if (e <= i) return i + 1;
    return std::min(e, level_end);
  }
  bool is_punct(std::uint32_t i, char c) const {
    const Token& t = file_.tokens[i];
    return t.kind == TokenKind::Punct && t.text_len == 1 && t.text_begin < file_.text.size() &&
           file_.text[t.text_begin] == c;
  }
  bool is_group(std::uint32_t i) const { return file_.tokens[i].kind == TokenKind::Group; }
  bool is_group(std::uint32_t i, Delimiter d) const {
    return is_group(i) && file_.tokens[i].delimiter() == d;
  }
  bool is_ident(std::uint32_t i) const { return file_.tokens[i].kind == TokenKind::Ident; }
  bool is_plain_ident(std::uint32_t i, std::string_view word) const {
    return is_ident(i) && file_.tokens[i].flag != qm::kRawIdent && text(i) == word;
  }
  // A raw identifier may spell a keyword and still be a name, as in `struct r#type`.
  bool is_name(std::uint32_t i) const {
    return is_ident(i) && (file_.tokens[i].flag == qm::kRawIdent || !is_reserved_word(text(i)));
  }

  void scan_level(std::uint32_t begin, std::uint32_t end,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>& pending) {
    // The first token of the current run of attributes and visibility, which becomes the item's
    // start; `attrs` holds the `#` of each outer attribute in that run. A token that does not
    // continue the run clears both.
    std::uint32_t run_first = kNone;
    std::vector<std::uint32_t> attrs;
    auto reset = [&] {
      run_first = kNone;
      attrs.clear();
    };
    std::uint32_t i = begin;
    while (i < end) {
      if (is_punct(i, '#')) {
        std::uint32_t j = i + 1;
        bool inner = j < end && is_punct(j, '!');
        if (inner) ++j;
        if (j < end && is_group(j, Delimiter::Bracket)) {
          // An inner attribute belongs to what encloses it, so it ends the run instead of joining
          // the next item.
          if (inner) {
            reset();
          } else {
            if (run_first == kNone) run_first = i;
            attrs.push_back(i);
          }
          i = next(j, end);
          continue;
        }
      }
      if (!is_ident(i)) {
        if (is_group(i) && i + 1 < file_.size()) {
          std::uint32_t inner_end = next(i, end);
          if (i + 1 < inner_end) pending.emplace_back(i + 1, inner_end);
        }
        reset();
        i = next(i, end);
        continue;
      }
      if (is_plain_ident(i, "pub")) {
        if (run_first == kNone) run_first = i;
        ++i;
        if (i < end && is_group(i, Delimiter::Parenthesis)) i = next(i, end);
        continue;
      }
      if ((is_plain_ident(i, "struct") || is_plain_ident(i, "enum") ||
           is_plain_ident(i, "union")) &&
          i + 1 < end && is_name(i + 1)) {
        consider_item(run_first == kNone ? i : run_first, i, end, attrs);
        reset();
        // The name is skipped; the body is searched as any other group.
        i += 2;
        continue;
      }
      // The cheap test first: most identifiers are not followed by `!`.
      if (i + 1 < end && is_punct(i + 1, '!') && is_name(i)) {
        // The macro's group is stepped over without being queued, which is what keeps its contents
        // unsearched. `macro_rules! name { }` has a name between `!` and the group, hence the
        // extra step.
        std::uint32_t j = i + 2;
        if (is_plain_ident(i, "macro_rules") && j < end && is_ident(j)) ++j;
        if (j < end && is_group(j)) {
          reset();
          i = next(j, end);
          continue;
        }
      }
      if (is_group(i) && i + 1 < file_.size()) {
        std::uint32_t inner_end = next(i, end);
        if (i + 1 < inner_end) pending.emplace_back(i + 1, inner_end);
      }
      reset();
      i = next(i, end);
    }
  }

  // Angle brackets are no groups, so the body is the first brace group or
  // `;` outside them; `->` in a bound closes nothing.
  // `whole` is false when neither comes before the level ends.
  std::uint32_t item_end(std::uint32_t keyword, std::uint32_t level_end, bool& whole) const {
    whole = true;
    // Depth of open angle brackets. In `struct A<T: Fn() -> u8> { }` the `<` makes it 1, the `>`
    // of `->` is passed over, the last `>` brings it back to 0, and the brace group then ends the
    // item. A brace group inside the brackets, as in a bound on `B<{ N }>`, is met at depth 1 and
    // ignored.
    int depth = 0;
    std::uint32_t prev = kNone;
    for (std::uint32_t j = keyword + 2; j < level_end; prev = j, j = next(j, level_end)) {
      if (is_punct(j, '<')) {
        ++depth;
      } else if (is_punct(j, '>')) {
        bool arrow = prev != kNone && is_punct(prev, '-') &&
                     file_.tokens[prev].spacing() == qm::Spacing::Joint;
        if (!arrow && depth > 0) --depth;
      } else if (depth == 0) {
        if (is_group(j, Delimiter::Brace)) return next(j, level_end);
        if (is_punct(j, ';')) return j + 1;
      }
    }
    whole = false;
    return level_end;
  }

  // `Display`, `quillmark::Display` or `::quillmark::Display` between
  // `begin` and `end`.
  bool names_display(std::uint32_t begin, std::uint32_t end) const {
    static constexpr std::array<std::string_view, 6> kFull = {":", ":", "quillmark",
                                                              ":", ":", "Display"};
    // The shorter forms are tails of kFull: with 4 tokens the comparison starts at index 2,
    // `quillmark`, and with 1 at index 5, `Display`. Other lengths cannot match.
    std::uint32_t len = end - begin;
    if (len != 1 && len != 4 && len != 6) return false;
    for (std::uint32_t k = 0; k < len; ++k) {
      std::uint32_t i = begin + k;
      std::string_view want = kFull[6 - len + k];
      bool ok = want == ":" ? is_punct(i, ':') : is_plain_ident(i, want);
      if (!ok) return false;
    }
    return true;
  }

  enum class DeriveKind { NotDerive, Other, Display };

  DeriveKind classify_attr(std::uint32_t hash, std::uint32_t level_end) const {
    std::uint32_t bracket = hash + 1;
    std::uint32_t end = next(bracket, level_end);
    std::uint32_t i = bracket + 1;
    if (i >= end || !is_plain_ident(i, "derive")) return DeriveKind::NotDerive;
    ++i;
    if (i >= end || !is_group(i, Delimiter::Parenthesis)) return DeriveKind::NotDerive;
    std::uint32_t list_end = next(i, end);
    std::uint32_t path_begin = i + 1;
    // Runs once more at list_end so that the last path, which no comma follows, is tested too.
    for (std::uint32_t j = i + 1; j <= list_end; j = j < list_end ? next(j, list_end) : j + 1) {
      if (j == list_end || is_punct(j, ',')) {
        if (names_display(path_begin, j)) return DeriveKind::Display;
        path_begin = j + 1;
      }
    }
    return DeriveKind::Other;
  }

  void consider_item(std::uint32_t first, std::uint32_t keyword, std::uint32_t level_end,
                     const std::vector<std::uint32_t>& attrs) {
    FoundItem item;
    item.first = first;
    item.keyword = keyword;
    item.name = keyword + 1;
    item.end = item_end(keyword, level_end, item.whole);
    // The compiler hands a derive the item without the `#[derive]` that
    // invoked it and without the ones before it.
    std::vector<std::uint32_t> derives;
    bool derived = false;
    // Stops at the first derive naming `Display`, so its `#` is the last one kept. With
    // `#[derive(Debug)] #[doc(hidden)] #[derive(Display)] #[derive(Clone)]` the first and third
    // are removed, while the second and fourth stay in the input.
    for (std::uint32_t hash : attrs) {
      DeriveKind kind = classify_attr(hash, level_end);
      if (kind == DeriveKind::NotDerive) continue;
      derives.push_back(hash);
      if (kind == DeriveKind::Display) {
        derived = true;
        break;
      }
    }
    // Without a `Display` derive nothing is removed, so with `all_items_` such an item is later
    // cut out whole.
    if (derived) item.removed_attrs = std::move(derives);
    if (derived || all_items_) items_.push_back(std::move(item));
  }

  const TokenBuffer& file_;
  bool all_items_;
  std::vector<FoundItem> items_;
};

}  // namespace

std::vector<FoundItem> find_items(const qm::TokenBuffer& file, bool all_items) {
  return Walker(file, all_items).run();
}

ItemInput cut_item(const qm::TokenBuffer& file, const FoundItem& item) {
  ItemInput out;
  std::uint32_t item_end = std::min(item.end, file.size());
  std::string_view all(file.text);
  // Enclosing ends in the file's indices, so that every copied subtree stays
  // inside its parent even if the file's records were inconsistent.
  qm::GroupStack groups(item_end);
  std::size_t next_removed = 0;
  for (std::uint32_t i = item.first; i < item_end;) {
    while (groups.innermost_ends_by(i)) groups.close();
    const Token& t = file.tokens[i];
    const std::uint32_t end = groups.subtree_end(t, i);
    // The attributes to remove stand at the item's top level and are listed in ascending order, so
    // one cursor is enough and the contents of groups are never compared.
    if (groups.depth() == 0 && next_removed < item.removed_attrs.size() &&
        item.removed_attrs[next_removed] == i) {
      ++next_removed;
      // The `#` and its bracket group.
      std::uint32_t bracket = i + 1;
      i = bracket < item_end ? std::min(std::max(file.tokens[bracket].end, bracket + 1), item_end)
                             : bracket;
      continue;
    }
    Token copy = t;
    std::uint32_t index = static_cast<std::uint32_t>(out.buffer.tokens.size());
    std::string_view text =
        t.text_begin > all.size() ? std::string_view() : all.substr(t.text_begin, t.text_len);
    // Texts are packed one after another, so the offset is the length so far. The size of the
    // clamped view is used, not the stored length, so a range running past the file's text still
    // stays inside the new one.
    copy.text_begin = static_cast<std::uint32_t>(out.buffer.text.size());
    copy.text_len = static_cast<std::uint32_t>(text.size());
    copy.span = index;
    // A subtree keeps its length because nothing is removed inside a group: a group at file index
    // 10 ending at 14, copied to index 3, ends at 7.
    copy.end = index + (end - i);
    out.buffer.text.append(text);
    out.buffer.tokens.push_back(copy);
    out.origin.push_back(i);
    if (end > i + 1) groups.open(end);
    ++i;
  }
  return out;
}

}  // namespace qm::tools
