/*
 * Prints a derive's token stream as Rust text, either on one line or laid out for reading. Both
 * printers first call `flatten`, which resolves Copy records against the input and yields a linear
 * list of pieces with group ends made explicit. `tokens_on_one_line` then only joins pieces with
 * spaces, while `PrettyPrinter` makes two preparatory passes over the list, for angle brackets and
 * for short brace groups, before it prints piece by piece. The pieces hold views, so the output's
 * and the input's text must outlive them.
 */
#include "pretty.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "syntax/group_stack.hpp"

namespace qm::tools {

namespace {

using qm::Delimiter;
using qm::Token;
using qm::TokenKind;

// The output as a flat sequence with explicit group ends, Copy records
// replaced by the input tokens they name; both printers walk it without
// recursion, so no nesting depth can exhaust the stack.
struct Piece {
  enum class Kind : std::uint8_t { Leaf, Open, Close } kind = Kind::Leaf;
  TokenKind token_kind = TokenKind::Ident;
  bool joint = false;
  Delimiter delimiter = Delimiter::None;
  std::string_view text;
  // The index of the matching Close for an Open, and of the Open for a Close.
  std::size_t match = 0;
};

// `substr` throws when its start lies past the end, so that case gives an empty text instead; a
// length that is too large is cut by `substr` itself.
std::string_view safe_text(std::string_view all, const Token& t) {
  if (t.text_begin > all.size()) return {};
  return all.substr(t.text_begin, t.text_len);
}

class Flattener {
 public:
  explicit Flattener(std::vector<Piece>& out) : out_(out) {}

  // Walks records [begin, end) of one array; `input` is set for the
  // output, whose Copy records point into `input`.
  void walk(const qm::Vec<Token>& tokens, std::string_view text, std::uint32_t begin,
            std::uint32_t end, const qm::TokenBuffer* input) {
    end = std::min(end, static_cast<std::uint32_t>(tokens.size()));
    // Each open group's tag is the index of its Open piece.
    qm::GroupStack groups(end);
    // Groups that end at or before record `i` are closed before the record is added, so their
    // Close pieces come ahead of it. Groups reaching to the end are closed after the loop.
    for (std::uint32_t i = begin; i < end; ++i) {
      while (groups.innermost_ends_by(i)) close(groups.close());
      const Token& t = tokens[i];
      if (t.kind == TokenKind::Copy) {
        // A Copy record prints nothing when it names a record outside the input, or when it is met
        // while walking the input itself.
        if (input != nullptr && t.span < input->size()) {
          const Token& source = input->tokens[t.span];
          // A group is copied with its whole subtree, any other token alone: a Copy of a group at
          // 4 whose end is 9 walks [4, 9). The `max` below keeps the range at one record or more
          // even if the stored end is too small.
          const std::uint32_t stop = source.kind == TokenKind::Group ? source.end : t.span + 1;
          walk(input->tokens, std::string_view(input->text), t.span, std::max(stop, t.span + 1),
               nullptr);
        }
      } else if (t.kind == TokenKind::Group) {
        Piece open;
        open.kind = Piece::Kind::Open;
        open.delimiter = t.delimiter();
        // The tag is the size before the push, which is the index that the Open piece is about to
        // get.
        groups.open(groups.subtree_end(t, i), static_cast<std::uint32_t>(out_.size()));
        out_.push_back(open);
      } else {
        Piece leaf;
        leaf.kind = Piece::Kind::Leaf;
        leaf.token_kind = t.kind;
        leaf.joint = t.kind == TokenKind::Punct && t.spacing() == qm::Spacing::Joint;
        leaf.text = safe_text(text, t);
        out_.push_back(leaf);
      }
    }
    while (groups.depth() > 0) close(groups.close());
  }

 private:
  // Links both ends of a group by index. Indexes stay good when `push_back` reallocates the list,
  // where pointers or references to pieces would not.
  void close(std::uint32_t open) {
    Piece piece;
    piece.kind = Piece::Kind::Close;
    piece.delimiter = out_[open].delimiter;
    piece.match = open;
    out_[open].match = out_.size();
    out_.push_back(piece);
  }

  std::vector<Piece>& out_;
};

// Copy records reach at most one level into the input, which has none, so
// the recursion in `walk` is one call deep.
std::vector<Piece> flatten(const qm::TokenStream& output, const qm::TokenBuffer& input) {
  std::vector<Piece> pieces;
  Flattener(pieces).walk(output.tokens, std::string_view(output.text), 0,
                         static_cast<std::uint32_t>(output.tokens.size()), &input);
  return pieces;
}

std::string_view open_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "(";
    case Delimiter::Brace:
      return "{";
    case Delimiter::Bracket:
      return "[";
    case Delimiter::None:
      break;
  }
  return "";
}

std::string_view close_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ")";
    case Delimiter::Brace:
      return "}";
    case Delimiter::Bracket:
      return "]";
    case Delimiter::None:
      break;
  }
  return "";
}

// Invisible groups give an empty text for both ends.
std::string_view piece_text(const Piece& p) {
  if (p.kind == Piece::Kind::Open) return open_text(p.delimiter);
  if (p.kind == Piece::Kind::Close) return close_text(p.delimiter);
  return p.text;
}

bool is_punct(const Piece& p, std::string_view text) {
  return p.kind == Piece::Kind::Leaf && p.token_kind == TokenKind::Punct && p.text == text;
}

// Literals count as words here too: the test is any leaf that is not punctuation.
bool is_word(const Piece& p) {
  return p.kind == Piece::Kind::Leaf && p.token_kind != TokenKind::Punct;
}

// Lays out pieces in one forward pass, with `block_stack_` holding an entry for each open group,
// invisible ones included. Spaces depend on the neighbouring pieces (`wants_space`), line breaks
// on the innermost group and the piece just written. It keeps a reference to the pieces, so they
// must live until `run` returns.
class PrettyPrinter {
 public:
  explicit PrettyPrinter(const std::vector<Piece>& pieces) : p_(pieces) {}

  std::string run() {
    // Both passes must come before printing, which reads their tables by piece index.
    match_angles();
    mark_inline_braces();
    for (std::size_t i = 0; i < p_.size(); ++i) print(i);
    // Without visible output the printer is still at a line start, so an empty stream stays empty.
    if (!at_line_start_) newline();
    return std::move(out_);
  }

 private:
  void mark_inline_braces() {
    inline_brace_.assign(p_.size(), false);
    for (std::size_t i = 0; i < p_.size(); ++i) {
      if (p_[i].kind == Piece::Kind::Open && p_[i].delimiter == Delimiter::Brace) {
        inline_brace_[i] = fits_on_one_line(i);
      }
    }
  }

  // Looks at the innermost group only, so a comma in parentheses inside a block breaks no line.
  bool in_block() const { return !block_stack_.empty() && block_stack_.back(); }

  void print(std::size_t i) {
    const Piece& cur = p_[i];
    if (cur.kind != Piece::Kind::Leaf && cur.delimiter == Delimiter::None) {
      // Invisible groups print nothing and open no block.
      if (cur.kind == Piece::Kind::Open) {
        // The entry is pushed all the same, so that the group's Close pops its own entry and not
        // that of the enclosing group.
        block_stack_.push_back(false);
      } else if (!block_stack_.empty()) {
        block_stack_.pop_back();
      }
      return;
    }
    // This has to be read before `after_close` pops the entry that it depends on.
    const bool block_close = cur.kind == Piece::Kind::Close && in_block();
    if (block_close) {
      // The depth drops before the brace is written, so that `}` is indented like the line that
      // opened its block.
      if (depth_ > 0) --depth_;
      if (!at_line_start_) newline();
    } else if (!at_line_start_ && wants_space(i)) {
      out_ += ' ';
    }
    write(piece_text(cur));
    // Where-clause predicates stay on the header line; its block ends them.
    if (is_word(cur) && cur.text == "where") in_where_ = true;
    if (cur.kind == Piece::Kind::Open && cur.delimiter == Delimiter::Brace) in_where_ = false;
    if (cur.kind == Piece::Kind::Open) {
      after_open(i);
    } else if (cur.kind == Piece::Kind::Close) {
      // A semicolon also ends a line outside all groups, a comma does not. In `[u8; 4]` neither
      // applies, because the bracket's entry on the stack is false.
      after_close(i, block_close);
    } else if ((is_punct(cur, ";") && (block_stack_.empty() || block_stack_.back())) ||
               (is_punct(cur, ",") && !in_angles_[i] && !in_where_ && in_block())) {
      newline();
    }
  }

  // Parentheses, brackets and inline braces push false, which keeps pushes and pops paired
  // whatever the group.
  void after_open(std::size_t i) {
    const bool block_open = p_[i].delimiter == Delimiter::Brace && !inline_brace_[i];
    block_stack_.push_back(block_open);
    if (block_open) {
      ++depth_;
      newline();
    }
  }

  void after_close(std::size_t i, bool block_close) {
    if (!block_stack_.empty()) block_stack_.pop_back();
    const bool attribute_end = p_[i].delimiter == Delimiter::Bracket && opened_by_hash(i);
    const std::size_t after = i + 1;
    // A `;` or `,` after the closing brace stays on its line. Another closing delimiter does too,
    // unless it ends a block and breaks the line itself; so `})` is kept together.
    const bool glued = after < p_.size() && (is_punct(p_[after], ";") || is_punct(p_[after], ","));
    if (attribute_end || (block_close && !glued && !closes_next(after))) newline();
  }

  // Angle brackets are punctuation, not groups: pair them per group level so
  // that commas between generic arguments break no line and `impl<T> ::path`
  // keeps its space. `->` and `=>` close nothing.
  void match_angles() {
    in_angles_.assign(p_.size(), false);
    angle_opener_.assign(p_.size(), kNoPiece);
    // One list of open `<` positions per group level, starting with the outermost. Closing a group
    // drops its list, so an unpaired `<` in `(a < b)` cannot mark anything after the parenthesis.
    std::vector<std::vector<std::size_t>> frames(1);
    for (std::size_t i = 0; i < p_.size(); ++i) {
      const Piece& cur = p_[i];
      // Recorded before the piece itself is handled: in `Vec<A, B>` the comma and the `>` are
      // marked, the `<` is not. Pieces of a group nested in the brackets start from an empty list
      // and are unmarked.
      in_angles_[i] = !frames.back().empty();
      if (cur.kind == Piece::Kind::Open) {
        frames.emplace_back();
      } else if (cur.kind == Piece::Kind::Close) {
        if (frames.size() > 1) frames.pop_back();
      } else if (is_punct(cur, "<")) {
        frames.back().push_back(i);
      } else if (is_punct(cur, ">") && !frames.back().empty() &&
                 !(i > 0 && p_[i - 1].joint &&
                   (is_punct(p_[i - 1], "-") || is_punct(p_[i - 1], "=")))) {
        angle_opener_[i] = frames.back().back();
        frames.back().pop_back();
      }
    }
  }

  // The single-line form of a brace group is kept when it is short and holds
  // no statement or block.
  bool fits_on_one_line(std::size_t open) const {
    std::size_t close = p_[open].match;
    // An unmatched Open still has a match of 0, which this turns away together with positions
    // outside the list.
    if (close <= open || close >= p_.size()) return false;
    std::size_t width = 0;
    for (std::size_t k = open + 1; k < close; ++k) {
      if (is_punct(p_[k], ";")) return false;
      if (p_[k].kind == Piece::Kind::Open && p_[k].delimiter == Delimiter::Brace) return false;
      // Every piece is charged one space, needed or not, so the width is an estimate that leans
      // high: `a: 1` counts as 6. The braces are left out, and an empty group fits.
      width += piece_text(p_[k]).size() + 1;
      if (width > 60) return false;
    }
    return true;
  }

  bool closes_next(std::size_t i) const {
    return i < p_.size() && p_[i].kind == Piece::Kind::Close;
  }

  // Accepts both `#[...]` and `#![...]`, by looking at the one or two pieces before the opening
  // bracket.
  bool opened_by_hash(std::size_t close) const {
    std::size_t k = p_[close].match;
    if (k >= close) return false;
    return k > 0 && (is_punct(p_[k - 1], "#") ||
                     (k > 1 && is_punct(p_[k - 1], "!") && is_punct(p_[k - 2], "#")));
  }

  // Whether piece `k` is the `>` of `->` or `=>`.
  bool ends_arrow(std::size_t k) const {
    return is_punct(p_[k], ">") && k > 0 && p_[k - 1].joint &&
           (is_punct(p_[k - 1], "-") || is_punct(p_[k - 1], "="));
  }

  // Since literals are words, they count as names as well.
  static bool is_name(const Piece& p) { return is_word(p) && !is_keyword(p.text); }

  // Decides whether a space goes between piece `i` and the one before it. The first rule that
  // applies wins, so the order matters: the joint test leads, which keeps `::`, `->` and `=>`
  // whole whatever follows.
  bool wants_space(std::size_t i) const {
    if (i == 0) return false;
    const Piece& prev = p_[i - 1];
    const Piece& cur = p_[i];
    if (prev.joint) return false;
    if (prev.kind == Piece::Kind::Open) {
      // Only braces are padded inside, and an empty pair stays `{}`.
      return prev.delimiter == Delimiter::Brace && cur.kind != Piece::Kind::Close;
    }
    if (cur.kind == Piece::Kind::Close) return cur.delimiter == Delimiter::Brace;
    if (is_punct(cur, ",") || is_punct(cur, ";") || is_punct(cur, ".") || is_punct(cur, "?")) {
      return false;
    }
    if (is_punct(prev, ".") || is_punct(prev, "#")) return false;
    if (is_punct(cur, ":")) return space_before_colon(i);
    const Piece* before = i >= 2 ? &p_[i - 2] : nullptr;
    if (is_punct(prev, ":") && before != nullptr && before->joint && is_punct(*before, ":")) {
      return false;
    }
    // `&` and `*` are taken as prefixes unless a word or a group end stands before them: `(&x)`
    // gets no space after `&`, while `a * b` keeps its own.
    const bool unary_context =
        before == nullptr || !(is_word(*before) || before->kind == Piece::Kind::Close);
    if ((is_punct(prev, "&") || is_punct(prev, "*")) && unary_context) return false;
    if (cur.kind == Piece::Kind::Open) return space_before_group(prev, cur);
    // Generic arguments: `Name<T>`, `impl<T>`.
    if (is_punct(cur, "<") && is_word(prev)) return false;
    if (is_punct(prev, "<") && before != nullptr && is_word(*before)) return false;
    if (is_punct(cur, ">")) return false;
    // A macro name keeps its `!`, but after a keyword the mark is a negation, so `return !x` has
    // its space.
    if (is_punct(cur, "!") && is_name(prev)) return false;
    return true;
  }

  // `::` opens a path with a space before it unless it continues one:
  // `fmt::Display`, `Vec<T>::new`. A lone `:` never has one.
  bool space_before_colon(std::size_t i) const {
    const Piece& prev = p_[i - 1];
    // A joint colon is the first of `::`; the second never gets here, because the joint test in
    // `wants_space` has already answered.
    if (!p_[i].joint || is_name(prev)) return false;
    if (is_punct(prev, ">") && !ends_arrow(i - 1)) {
      // A `>` closing the parameters of `impl` ends a header, so the path after it stands apart:
      // `impl<T> ::fmt::Display`. Any other `>`, paired or not, is followed by its `::` directly,
      // unless it ends an arrow.
      const std::size_t opener = angle_opener_[i - 1];
      return opener != kNoPiece && opener > 0 && is_word(p_[opener - 1]) &&
             p_[opener - 1].text == "impl";
    }
    return !is_punct(prev, "<") && !is_punct(prev, "&");
  }

  // Calls, macro invocations, attributes and indexing keep their group
  // against what they apply to.
  static bool space_before_group(const Piece& prev, const Piece& cur) {
    if (cur.delimiter == Delimiter::Parenthesis || cur.delimiter == Delimiter::Bracket) {
      return !(is_name(prev) || is_punct(prev, "!") || is_punct(prev, "#") ||
               (prev.kind == Piece::Kind::Close && prev.delimiter != Delimiter::Brace) ||
               (is_word(prev) && (prev.text == "Self" || prev.text == "self")));
    }
    return true;
  }

  // The list affects spacing only. A word missing from it counts as a name, so a parenthesis or
  // bracket is set directly against it.
  static bool is_keyword(std::string_view word) {
    static constexpr std::string_view kWords[] = {
        "as",   "const",  "dyn",    "else",  "fn",     "for", "if",
        "impl", "in",     "let",    "match", "move",   "mut", "pub",
        "ref",  "return", "static", "type",  "unsafe", "use", "where"};
    for (std::string_view w : kWords) {
      if (w == word) return true;
    }
    return false;
  }

  // Indentation is added with the first text of a line, not at the line break, so the depth can
  // still change in between. At depth 2 a line starts with 8 spaces.
  void write(std::string_view text) {
    if (at_line_start_) {
      out_.append(static_cast<std::size_t>(depth_) * 4, ' ');
      at_line_start_ = false;
    }
    out_ += text;
  }
  void newline() {
    out_ += '\n';
    at_line_start_ = true;
  }

  // Marks a piece that closes no `<`.
  static constexpr std::size_t kNoPiece = static_cast<std::size_t>(-1);

  const std::vector<Piece>& p_;
  std::vector<bool> in_angles_;
  std::vector<std::size_t> angle_opener_;
  std::vector<bool> inline_brace_;
  // Per open group: is it a brace block laid out on several lines.
  std::vector<bool> block_stack_;
  // Set from `where` to the next opening brace, during which commas break no line.
  bool in_where_ = false;
  std::string out_;
  int depth_ = 0;
  bool at_line_start_ = true;
};

}  // namespace

std::string tokens_on_one_line(const qm::TokenStream& output, const qm::TokenBuffer& input) {
  std::vector<Piece> pieces = flatten(output, input);
  std::string out;
  bool space = false;
  for (const Piece& p : pieces) {
    // Skipping before `space` is touched leaves the gap between the visible neighbours as the last
    // printed piece set it.
    if (p.kind != Piece::Kind::Leaf && p.delimiter == Delimiter::None) continue;
    if (space) out += ' ';
    out += piece_text(p);
    space = !p.joint;
  }
  return out;
}

std::string pretty_print(const qm::TokenStream& output, const qm::TokenBuffer& input) {
  // The list is a temporary that lives to the end of this statement, long enough for the reference
  // that the printer holds.
  return PrettyPrinter(flatten(output, input)).run();
}

}  // namespace qm::tools
