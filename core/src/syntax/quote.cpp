/*
 * Appends token records to one flat stream, keeping their text in a shared string that records
 * refer to by offset and length. A record's `end` is the index just past its subtree: push()
 * writes a leaf ending at the next index, and close() moves a group's end past its contents. Copy
 * records hold no text, only the index of an input token.
 */
#include "quote.hpp"

#include "assert.hpp"
#include "error.hpp"
#include "literal.hpp"
#include "str.hpp"

namespace qm {

// The text offset is read before the append, the end before the push_back; swapped, both would
// point too far.
void Builder::push(TokenKind kind, std::uint8_t flag, StrView text, Span span) {
  Token t{};
  t.kind = kind;
  t.flag = flag;
  t.text_begin = static_cast<std::uint32_t>(out_.text.size());
  t.text_len = static_cast<std::uint32_t>(text.size());
  t.span = span;
  t.end = static_cast<std::uint32_t>(out_.tokens.size()) + 1;
  out_.text.append(text);
  out_.tokens.push_back(t);
}

void Builder::ident(StrView text, Span span) {
  // The `r#` stays in the text; a bare "r#" is not raw, since a name must follow.
  const bool raw = text.size() > 2 && text[0] == 'r' && text[1] == '#';
  push(TokenKind::Ident, raw ? kRawIdent : 0, text, span);
}

void Builder::punct(char c, Spacing spacing, Span span) {
  push(TokenKind::Punct, static_cast<std::uint8_t>(spacing), StrView(&c, 1), span);
}

void Builder::op(StrView chars, Span span) {
  for (std::size_t i = 0; i < chars.size(); ++i) {
    punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone, span);
  }
}

void Builder::path_sep(Span first, Span second) {
  punct(':', Spacing::Joint, first);
  punct(':', Spacing::Alone, second);
}

void Builder::literal(StrView source_text, Span span) {
  push(TokenKind::Literal, 0, source_text, span);
}

void Builder::string_literal(StrView value, Span span) {
  literal(string_literal_source(value), span);
}

void Builder::open(Delimiter delimiter, Span span) {
  // Taken before the push, so it is the index of the group record itself.
  open_groups_.push_back(static_cast<std::uint32_t>(out_.tokens.size()));
  push(TokenKind::Group, static_cast<std::uint8_t>(delimiter), {}, span);
}

void Builder::close() {
  QM_ASSERT(!open_groups_.empty());
  // A group at index 2 with three leaves inside gets end 6.
  out_.tokens[open_groups_.back()].end = static_cast<std::uint32_t>(out_.tokens.size());
  open_groups_.pop_back();
}

void Builder::copy(std::uint32_t index) {
  QM_ASSERT(input_ != nullptr && index < input_->size());
  // The span field carries the input index here.
  push(TokenKind::Copy, 0, {}, index);
}

void Builder::copy_range(std::uint32_t begin, std::uint32_t end) {
  while (begin < end) {
    copy(begin);
    // Steps over nested tokens: a group at 3 with end 7 is copied once, then 7 comes next.
    begin = input_->tokens[begin].end;
  }
}

void Builder::copy_range(const TokenRange& range) { copy_range(range.begin, range.end); }

void Builder::append(const TokenStream& other) {
  const auto base_index = static_cast<std::uint32_t>(out_.tokens.size());
  const auto base_text = static_cast<std::uint32_t>(out_.text.size());
  out_.text.append(other.text);
  for (Token t : other.tokens) {
    // Offsets and ends are relative to `other`, so both shift; a Copy's index refers to the input
    // and stays.
    if (t.kind != TokenKind::Copy) t.text_begin += base_text;
    t.end += base_index;
    out_.tokens.push_back(t);
  }
}

void render_error(const Error& error, TokenStream& out) {
  Builder b(out);
  // The leading `::` makes the path absolute, so a user's own `core` module can't capture it.
  b.path_sep(error.start, error.start);
  b.ident("core", error.start);
  b.path_sep(error.start, error.start);
  b.ident("compile_error", error.start);
  b.punct('!', Spacing::Alone, error.start);
  b.open(Delimiter::Brace, error.end);
  b.string_literal(error.message, error.end);
  b.close();
}

}  // namespace qm
