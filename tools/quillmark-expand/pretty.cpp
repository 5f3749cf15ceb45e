/*
 * Renders a derive's output tokens as text, either laid out over indented lines or on one line.
 * Both forms start from `flatten`, which resolves Copy records against the input and turns nested
 * groups into one sequence of pieces whose opens and closes know each other's index.
 * `PrettyPrinter` then makes several passes over that sequence: `match_angles` pairs the generic
 * brackets, `fits_on_one_line` decides which brace groups stay inline, and the writing pass asks
 * `wants_space` about the gaps. Writing must come last, since it reads the results of the other
 * two.
 */
#include "pretty.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qmx {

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

// Only the start needs a check: `substr` throws when it lies past the end but cuts an overlong
// length itself.
std::string_view safe_text(std::string_view all, const Token& t) {
  if (t.text_begin > all.size()) return {};
  return all.substr(t.text_begin, t.text_len);
}

class Flattener {
 public:
  explicit Flattener(std::vector<Piece>& out) : out_(out) {}

  // Walks records [begin, end) of one array; `input` is set for the
  // output, whose Copy records point into `input`.
  void walk(const std::vector<Token>& tokens, std::string_view text, std::size_t begin,
            std::size_t end, const qm::TokenBuffer* input) {
    end = std::min(end, tokens.size());
    // Open groups as two parallel stacks: `ends` holds the record index where each stops, `opens`
    // the piece index of its Open. The two indexes drift apart as Copy records expand and Close
    // pieces are added.
    std::vector<std::size_t> ends;
    std::vector<std::size_t> opens;
    for (std::size_t i = begin; i < end;) {
      // Groups have no end record, so those that stop at `i` are closed before record `i` is
      // handled.
      close_finished(ends, opens, i);
      const Token& t = tokens[i];
      if (t.kind == TokenKind::Copy) {
        if (input != nullptr && t.span < input->tokens.size()) {
          const Token& source = input->tokens[t.span];
          std::size_t stop = source.kind == TokenKind::Group ? source.end : t.span + 1;
          // A copied group brings its whole contents, a copied leaf one token. The bound of
          // `t.span + 1` keeps the range from being empty or reversed, and the null input makes
          // any Copy record inside it produce nothing.
          walk(input->tokens, input->text, t.span, std::max<std::size_t>(stop, t.span + 1),
               nullptr);
        }
        ++i;
        continue;
      }
      if (t.kind == TokenKind::Group) {
        std::size_t limit = ends.empty() ? end : ends.back();
        // The end is held between the next record and the end of the enclosing group, so groups
        // nest properly whatever the record says; an empty group ends at `i + 1` and closes on the
        // next step.
        std::size_t group_end = std::min<std::size_t>(std::max<std::size_t>(t.end, i + 1), limit);
        opens.push_back(out_.size());
        Piece open;
        open.kind = Piece::Kind::Open;
        open.delimiter = t.delimiter();
        out_.push_back(open);
        ends.push_back(group_end);
        ++i;
        continue;
      }
      Piece leaf;
      leaf.kind = Piece::Kind::Leaf;
      leaf.token_kind = t.kind;
      leaf.joint = t.kind == TokenKind::Punct && t.spacing() == qm::Spacing::Joint;
      leaf.text = safe_text(text, t);
      out_.push_back(leaf);
      ++i;
    }
    close_finished(ends, opens, static_cast<std::size_t>(-1));
  }

 private:
  void close_finished(std::vector<std::size_t>& ends, std::vector<std::size_t>& opens,
                      std::size_t i) {
    // Several groups may stop at one index; the stack closes them innermost first. The index of
    // the Close is known only now, so the Open's `match` is filled in here.
    while (!ends.empty() && i >= ends.back()) {
      Piece close;
      close.kind = Piece::Kind::Close;
      close.delimiter = out_[opens.back()].delimiter;
      close.match = opens.back();
      out_[opens.back()].match = out_.size();
      out_.push_back(close);
      ends.pop_back();
      opens.pop_back();
    }
  }

  std::vector<Piece>& out_;
};

// Copy records reach at most one level into the input, which has none, so
// the recursion in `walk` is one call deep.
std::vector<Piece> flatten(const qm::TokenStream& output, const qm::TokenBuffer& input) {
  std::vector<Piece> pieces;
  Flattener(pieces).walk(output.tokens, output.text, 0, output.tokens.size(), &input);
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

std::string_view piece_text(const Piece& p) {
  if (p.kind == Piece::Kind::Open) return open_text(p.delimiter);
  if (p.kind == Piece::Kind::Close) return close_text(p.delimiter);
  return p.text;
}

bool is_punct(const Piece& p, std::string_view text) {
  return p.kind == Piece::Kind::Leaf && p.token_kind == TokenKind::Punct && p.text == text;
}

bool is_word(const Piece& p) {
  return p.kind == Piece::Kind::Leaf && p.token_kind != TokenKind::Punct;
}

class PrettyPrinter {
 public:
  explicit PrettyPrinter(const std::vector<Piece>& pieces) : p_(pieces) {}

  std::string run() {
    match_angles();
    std::vector<bool> inline_brace(p_.size(), false);
    for (std::size_t i = 0; i < p_.size(); ++i) {
      if (p_[i].kind == Piece::Kind::Open && p_[i].delimiter == Delimiter::Brace) {
        inline_brace[i] = fits_on_one_line(i);
      }
    }
    // Per open group: is it a brace block laid out on several lines.
    std::vector<bool> block_stack;
    bool in_where = false;
    for (std::size_t i = 0; i < p_.size(); ++i) {
      const Piece& cur = p_[i];
      if (cur.kind == Piece::Kind::Open && cur.delimiter == Delimiter::None) {
        // An invisible group prints nothing but still takes a stack entry, so that each Close pops
        // its own Open.
        block_stack.push_back(false);
        continue;
      }
      if (cur.kind == Piece::Kind::Close && cur.delimiter == Delimiter::None) {
        if (!block_stack.empty()) block_stack.pop_back();
        continue;
      }
      bool block_open =
          cur.kind == Piece::Kind::Open && cur.delimiter == Delimiter::Brace && !inline_brace[i];
      bool block_close =
          cur.kind == Piece::Kind::Close && !block_stack.empty() && block_stack.back();
      if (block_close) {
        // The depth drops before the brace is written, which puts it level with the line that
        // opened the block.
        if (depth_ > 0) --depth_;
        if (!at_line_start_) newline();
      } else if (!at_line_start_ && wants_space(i)) {
        out_ += ' ';
      }
      write(piece_text(cur));
      // Where-clause predicates stay on the header line; its block ends them.
      if (is_word(cur) && cur.text == "where") in_where = true;
      if (cur.kind == Piece::Kind::Open && cur.delimiter == Delimiter::Brace) in_where = false;
      if (cur.kind == Piece::Kind::Open) {
        block_stack.push_back(block_open);
        if (block_open) {
          ++depth_;
          newline();
        }
      } else if (cur.kind == Piece::Kind::Close) {
        if (!block_stack.empty()) block_stack.pop_back();
        bool attribute_end = cur.delimiter == Delimiter::Bracket && opened_by_hash(i);
        std::size_t after = i + 1;
        // A block's closing brace ends its line unless a `;`, a `,` or another closing delimiter
        // belongs directly behind it, as in `})`. An attribute's bracket ends its line in any
        // case.
        bool glued = after < p_.size() && (is_punct(p_[after], ";") || is_punct(p_[after], ","));
        if (attribute_end || (block_close && !glued && !closes_next(after))) newline();
      } else if ((is_punct(cur, ";") && (block_stack.empty() || block_stack.back())) ||
                 (is_punct(cur, ",") && !in_angles_[i] && !in_where && !block_stack.empty() &&
                  block_stack.back())) {
        // A `;` breaks the line at the top level and in blocks, so the one in `[u8; 4]` does not.
        // A comma breaks it in blocks alone, outside angle brackets and where-clauses.
        newline();
      }
    }
    if (!at_line_start_) newline();
    return std::move(out_);
  }

 private:
  // Angle brackets are punctuation, not groups: pair them per group level so
  // that commas between generic arguments break no line and `impl<T> ::path`
  // keeps its space. `->` and `=>` close nothing.
  void match_angles() {
    in_angles_.assign(p_.size(), false);
    angle_opener_.assign(p_.size(), kNoPiece);
    std::vector<std::vector<std::size_t>> frames(1);
    for (std::size_t i = 0; i < p_.size(); ++i) {
      const Piece& cur = p_[i];
      in_angles_[i] = !frames.back().empty();
      if (cur.kind == Piece::Kind::Open) {
        // Each group gets its own frame, so a `<` left unpaired inside parentheses is dropped with
        // the frame and cannot match a `>` outside.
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
    if (close <= open || close >= p_.size()) return false;
    // Each piece counts its length plus one for a space, so the width is an upper estimate: `x, y`
    // is three pieces and counts 6. An empty group passes and prints as `{}`.
    std::size_t width = 0;
    for (std::size_t k = open + 1; k < close; ++k) {
      if (is_punct(p_[k], ";")) return false;
      if (p_[k].kind == Piece::Kind::Open && p_[k].delimiter == Delimiter::Brace) return false;
      width += piece_text(p_[k]).size() + 1;
      if (width > 60) return false;
    }
    return true;
  }

  bool closes_next(std::size_t i) const {
    return i < p_.size() && p_[i].kind == Piece::Kind::Close;
  }

  bool opened_by_hash(std::size_t close) const {
    std::size_t k = p_[close].match;
    if (k >= close) return false;
    return k > 0 && (is_punct(p_[k - 1], "#") ||
                     (k > 1 && is_punct(p_[k - 1], "!") && is_punct(p_[k - 2], "#")));
  }

  // Decides the gap before piece `i`; the first rule that applies wins, so their order matters.
  // The joint test comes early because a space inside `::`, `->` or `=>` would split the operator.
  bool wants_space(std::size_t i) const {
    if (i == 0) return false;
    const Piece& prev = p_[i - 1];
    const Piece& cur = p_[i];
    const Piece* before = i >= 2 ? &p_[i - 2] : nullptr;
    if (prev.joint) return false;
    if (prev.kind == Piece::Kind::Open) {
      return prev.delimiter == Delimiter::Brace && cur.kind != Piece::Kind::Close;
    }
    if (cur.kind == Piece::Kind::Close) return cur.delimiter == Delimiter::Brace;
    if (is_punct(cur, ",") || is_punct(cur, ";") || is_punct(cur, ".") || is_punct(cur, "?")) {
      return false;
    }
    if (is_punct(prev, ".") || is_punct(prev, "#")) return false;
    bool prev_is_name = is_word(prev) && !is_keyword(prev.text);
    bool prev_ends_arrow = is_punct(prev, ">") && before != nullptr && before->joint &&
                           (is_punct(*before, "-") || is_punct(*before, "="));
    if (is_punct(cur, ":")) {
      // `::` opens a path with a space before it unless it continues one:
      // `fmt::Display`, `Vec<T>::new`.
      bool path_sep = cur.joint;
      // A lone colon hugs what stands before it, as in `x: T`. The second colon of `::` never gets
      // this far, because the first is joint.
      if (!path_sep) return false;
      if (prev_is_name) return false;
      if (is_punct(prev, ">") && !prev_ends_arrow) {
        std::size_t opener = angle_opener_[i - 1];
        return opener != kNoPiece && opener > 0 && is_word(p_[opener - 1]) &&
               p_[opener - 1].text == "impl";
      }
      return !is_punct(prev, "<") && !is_punct(prev, "&");
    }
    if (is_punct(prev, ":") && before != nullptr && before->joint && is_punct(*before, ":")) {
      return false;
    }
    // `&` or `*` counts as unary when no word or closing delimiter stands before it: `(&x` stays
    // tight, `a & b` is spaced.
    bool unary_context =
        before == nullptr || !(is_word(*before) || before->kind == Piece::Kind::Close);
    if ((is_punct(prev, "&") || is_punct(prev, "*")) && unary_context) return false;
    if (cur.kind == Piece::Kind::Open) {
      // Calls, macro invocations, attributes and indexing.
      if (cur.delimiter == Delimiter::Parenthesis || cur.delimiter == Delimiter::Bracket) {
        return !(prev_is_name || is_punct(prev, "!") || is_punct(prev, "#") ||
                 (prev.kind == Piece::Kind::Close && prev.delimiter != Delimiter::Brace) ||
                 (is_word(prev) && (prev.text == "Self" || prev.text == "self")));
      }
      return true;
    }
    // Generic arguments: `Name<T>`, `impl<T>`.
    if (is_punct(cur, "<") && is_word(prev)) return false;
    if (is_punct(prev, "<") && before != nullptr && is_word(*before)) return false;
    if (is_punct(cur, ">")) return false;
    if (is_punct(cur, "!") && prev_is_name) return false;
    return true;
  }

  // These words are followed by a space where a name would not be: `match (a, b)` against `f(a,
  // b)`. `self` and `Self` are not listed, so they count as names.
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

  void write(std::string_view text) {
    // Indentation waits for the first text of a line, so a depth change after `newline` still
    // takes effect and no line holds only spaces.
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

  static constexpr std::size_t kNoPiece = static_cast<std::size_t>(-1);

  const std::vector<Piece>& p_;
  std::vector<bool> in_angles_;
  std::vector<std::size_t> angle_opener_;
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
    // `space` keeps its value across an invisible group, so the tokens on either side are still
    // separated.
    if (p.kind != Piece::Kind::Leaf && p.delimiter == Delimiter::None) continue;
    if (space) out += ' ';
    out += piece_text(p);
    space = !p.joint;
  }
  return out;
}

std::string pretty_print(const qm::TokenStream& output, const qm::TokenBuffer& input) {
  // The printer holds the pieces by reference; the temporary vector lives until the end of this
  // expression, so `run` must be called within it.
  return PrettyPrinter(flatten(output, input)).run();
}

}  // namespace qmx
