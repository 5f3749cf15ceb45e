/*
 * Turns token buffers and streams into text that tests can compare with plain strings. Rendering
 * has two stages: flatten walks the tokens into a list of visible pieces, expanding Copy records
 * from the input buffer, and join puts the pieces together with spaces and an optional suffix per
 * piece. to_source and with_spans differ in that suffix and in whether joint punctuation stays
 * attached. Malformed data is recorded as a failure of the running test, and rendering then goes
 * on with a placeholder or without the piece.
 */
#include "support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "syntax/group_stack.hpp"

namespace qm {

// Writes by length, so the text needs no terminating zero.
std::ostream& operator<<(std::ostream& out, StrView text) {
  return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::ostream& operator<<(std::ostream& out, const Str& text) { return out << text.view(); }

}  // namespace qm

namespace qm::test {
namespace {

const char* open_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "(";
    case Delimiter::Brace:
      return "{";
    case Delimiter::Bracket:
      return "[";
    case Delimiter::None:
      return "«";
  }
  return "?";
}

const char* close_text(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ")";
    case Delimiter::Brace:
      return "}";
    case Delimiter::Bracket:
      return "]";
    case Delimiter::None:
      return "»";
  }
  // Reached when no case matches, which a delimiter cast from a raw group tag could cause.
  return "?";
}

// One visible piece of a flattened stream.
struct Piece {
  enum class Kind { Leaf, Open, Close } kind;
  std::string text;
  // Read from the preceding piece when joining: true means no space goes between this piece and
  // the next.
  bool joint;
  Span span;
};

// Appends the pieces of tokens [begin, end), which must be whole subtrees.
// An explicit stack keeps deep nesting off the call stack; Copy records are
// resolved against `input`, which has none of its own (null when flattening it).
template <typename Tokens>
void flatten(const Tokens& tokens, std::uint32_t begin, std::uint32_t end, const TokenBuffer* input,
             std::vector<Piece>& pieces) {
  // Each open group's tag is its delimiter.
  GroupStack groups(end);
  // A group's end has no token of its own, so the closing piece is made from the tag and gets
  // kNoIndex as its span. join never passes closing pieces to the suffix, so that value is not
  // looked up.
  const auto close = [&] {
    const auto delimiter = static_cast<Delimiter>(groups.close());
    pieces.push_back({Piece::Kind::Close, close_text(delimiter), false, kNoIndex});
  };
  // Groups that end at i must close before token i is added, and several can end together. In
  // "((a)) b" the tokens are two groups, a and b, and both groups close when i reaches 3.
  for (std::uint32_t i = begin; i < end && i < tokens.tokens.size(); ++i) {
    while (groups.innermost_ends_by(i)) close();
    const Token& t = tokens.tokens[i];
    switch (t.kind) {
      case TokenKind::Group:
        pieces.push_back({Piece::Kind::Open, open_text(t.delimiter()), false, t.span});
        groups.open(groups.subtree_end(t, i), t.flag);
        break;
      case TokenKind::Copy:
        if (input == nullptr) {
          ADD_FAILURE() << "Copy record inside an input buffer";
        } else if (t.span < input->size()) {
          // The named token's own `end` bounds the copy, so a group brings its contents along.
          // Passing null makes a Copy record inside the input a failure, which also limits this
          // recursion to one level.
          flatten(*input, t.span, input->tokens[t.span].end, nullptr, pieces);
        } else {
          ADD_FAILURE() << "Copy record names input token " << t.span << " of " << input->size();
        }
        break;
      case TokenKind::Punct:
        pieces.push_back({Piece::Kind::Leaf, std::string(tokens.text_of(i)),
                          t.spacing() == Spacing::Joint, t.span});
        break;
      default:
        pieces.push_back({Piece::Kind::Leaf, std::string(tokens.text_of(i)), false, t.span});
    }
  }
  while (groups.depth() > 0) close();
}

template <typename Suffix>
std::string join(const std::vector<Piece>& pieces, Suffix suffix) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (i > 0) {
      const Piece& prev = pieces[i - 1];
      // Keeps an empty group as "()" while a filled one reads "( a )".
      const bool empty_group = prev.kind == Piece::Kind::Open && p.kind == Piece::Kind::Close;
      if (!prev.joint && !empty_group) out.push_back(' ');
    }
    out += p.text;
    if (p.kind != Piece::Kind::Close) out += suffix(p);
  }
  return out;
}

}  // namespace

LexedSource lex_source(std::string_view source) {
  auto result = lex(source);
  // ADD_FAILURE lets the function go on to return a value; the ASSERT macros work only in
  // functions returning void.
  if (auto* error = std::get_if<LexError>(&result)) {
    ADD_FAILURE() << "lexing failed at offset " << error->offset << ": " << error->message
                  << "\nsource: " << source;
    return {};
  }
  return std::move(std::get<LexedSource>(result));
}

TokenBuffer as_the_adapter_sends(const TokenBuffer& input) {
  TokenBuffer sent = input;
  // Each open group's tag says whether it lies inside brackets.
  GroupStack groups(sent.size());
  bool in_brackets = false;
  for (std::uint32_t i = 0; i < sent.size(); ++i) {
    while (groups.innermost_ends_by(i)) in_brackets = groups.close() != 0;
    Token& t = sent.tokens[i];
    // The token stays and just its text length changes, so token indices, and the spans that rely
    // on them, still match the original input.
    if (t.kind == TokenKind::Literal && !in_brackets) t.text_len = 0;
    if (t.kind == TokenKind::Group) {
      // The tag saves the state from before this group, so it must be stored before in_brackets is
      // updated. In "(1 [2 (3)] 4)" the literals 2 and 3 keep their text; closing the bracket
      // group restores false, so 4 loses its text as 1 did.
      groups.open(groups.subtree_end(t, i), in_brackets ? 1 : 0);
      in_brackets = in_brackets || t.delimiter() == Delimiter::Bracket;
    }
  }
  return sent;
}

std::string to_source(const TokenStream& out, const TokenBuffer& input) {
  std::vector<Piece> pieces;
  flatten(out, 0, static_cast<std::uint32_t>(out.tokens.size()), &input, pieces);
  return join(pieces, [](const Piece&) { return std::string(); });
}

std::string span_text(const LexedSource& lexed, std::string_view source, Span span) {
  // The two whole-value spans are tested before the kMixedSiteAt bit. A span with that bit carries
  // another span in its remaining bits: for a token reading T the result is "<mixed>T".
  if (span == kCallSite) return "<call>";
  if (span == kMixedSite) return "<mixed>";
  if (span != kCallSite && (span & kMixedSiteAt) != 0) {
    return "<mixed>" + span_text(lexed, source, span & ~kMixedSiteAt);
  }
  if (span >= lexed.ranges.size()) {
    ADD_FAILURE() << "span " << span << " is not a token of the input";
    return "<bad span>";
  }
  const ByteRange r = lexed.ranges[span];
  // Together the two tests ensure begin <= end <= size, so the subtraction cannot wrap and substr
  // cannot throw.
  if (r.begin > r.end || r.end > source.size()) {
    ADD_FAILURE() << "span " << span << " has a range outside the source";
    return "<bad range>";
  }
  return std::string(source.substr(r.begin, r.end - r.begin));
}

std::string with_spans(const TokenStream& out, const LexedSource& lexed, std::string_view source) {
  std::vector<Piece> pieces;
  // Tokens expanded from Copy records keep their input spans, which index lexed.ranges. The stream
  // must therefore have been built from this same lexed source.
  flatten(out, 0, static_cast<std::uint32_t>(out.tokens.size()), &lexed.buffer, pieces);
  // Spans are what is checked here, so every token stands on its own.
  for (Piece& p : pieces) p.joint = false;
  return join(pieces, [&](const Piece& p) { return "@" + span_text(lexed, source, p.span); });
}

}  // namespace qm::test
