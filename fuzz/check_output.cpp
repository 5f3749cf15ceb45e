/*
 * Walks a derive's flat output once from front to back and traps at the first broken rule, after
 * printing the rule's name. The walk first settles each token's extent against the groups around
 * it, then checks its span and text range, and only then hands the text to the check for its kind.
 * Identifiers and literals are lexed again to show that they read back unchanged. The compile
 * error check runs last because it indexes tokens and slices text on the strength of what the walk
 * has established. Abort messages carry no tokens and have a short check of their own.
 */
#include "check_output.hpp"

#include <cstdio>
#include <variant>
#include <vector>

#include "lex/lex.hpp"
#include "syntax/literal.hpp"

namespace qm::fuzz {
namespace {

// Separate from a bare __builtin_trap so that a debugger or the replay
// runner's output names the broken rule.
[[noreturn]] void violated(const char* rule) {
  std::fprintf(stderr, "output check failed: %s\n", rule);
  __builtin_trap();
}

void require(bool ok, const char* rule) {
  if (!ok) violated(rule);
}

// The lead byte gives the sequence length, and each following byte must look like 10xxxxxx. For
// 0xC3 0xA9 the first byte shifted by 5 is 6, so the length is 2, and 0xA9 masked with 0xC0 is
// 0x80. Empty text passes.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    // A length of 0 has to leave here, or i would never advance; the second test keeps the loop
    // below inside the text.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// The adapter rebuilds new tokens from their text, so each must read back as
// exactly the one token it claims to be.
bool lexes_as_single(std::string_view text, TokenKind kind, std::uint8_t flag) {
  auto lexed = lex(text);
  if (!std::holds_alternative<LexedSource>(lexed)) return false;
  const TokenBuffer& buffer = std::get<LexedSource>(lexed).buffer;
  if (buffer.size() != 1) return false;
  const Token& t = buffer.tokens[0];
  // Comparing the text as well catches input that lexes to one token but has something around it
  // that the token does not cover.
  return t.kind == kind && t.flag == flag && buffer.text_of(0) == text;
}

bool is_reserved_for_raw(std::string_view name) {
  return name == "_" || name == "crate" || name == "self" || name == "Self" || name == "super";
}

void check_ident(std::string_view text, std::uint8_t flag) {
  require(flag <= kRawIdent, "identifier flag");
  // A bare "r#" has no name after the prefix and does not count as raw.
  const bool raw = text.size() > 2 && text.substr(0, 2) == "r#";
  require(raw == (flag == kRawIdent), "raw flag matches the r# prefix");
  if (raw) require(!is_reserved_for_raw(text.substr(2)), "raw identifier the host refuses");
  require(lexes_as_single(text, TokenKind::Ident, flag), "identifier text");
}

void check_punct(std::string_view text, std::uint8_t flag) {
  require(flag <= static_cast<std::uint8_t>(Spacing::Joint), "punctuation spacing");
  // Operators of several characters arrive as several tokens. The size test comes first so that
  // text[0] exists.
  require(text.size() == 1 && kPunctChars.find(text[0]) != std::string_view::npos,
          "punctuation character");
}

void check_literal(std::string_view text, std::uint8_t flag) {
  require(flag == 0, "literal flag");
  require(lexes_as_single(text, TokenKind::Literal, 0), "literal text");
}

void check_span(Span span, std::uint32_t input_len) {
  // Removes the marker bit and requires what is left to be the index of an input token.
  const bool mixed_at = (span & kMixedSiteAt) != 0 && (span & ~kMixedSiteAt) < input_len;
  require(span < input_len || span == kCallSite || span == kMixedSite || mixed_at, "span handle");
}

// Tests the text range itself, because Copy tokens can reach it and the walk does not check their
// text.
bool is_punct(const Token& t, std::string_view text, char c, Spacing spacing) {
  return t.kind == TokenKind::Punct && t.text_begin < text.size() && t.text_len == 1 &&
         text[t.text_begin] == c && t.spacing() == spacing;
}

// A compile error comes first and alone, or followed by one wrapper of the
// implementation that keeps the item printable: `#[allow(..)] const _ ...;`.
void check_error_shape(const Token* tokens, std::size_t len, std::string_view text) {
  // A leading joint colon is taken as the start of ::core::compile_error!("..."), which is nine
  // tokens: the group sits at index 7 and its literal at 8.
  if (len == 0 || !is_punct(tokens[0], text, ':', Spacing::Joint)) return;
  require(len >= 9, "a compile error is whole");
  require(len == 9 || (is_punct(tokens[9], text, '#', Spacing::Alone) &&
                       is_punct(tokens[len - 1], text, ';', Spacing::Alone)),
          "a compile error stands alone or before one wrapper");
  auto text_of = [&](std::size_t i) {
    return text.substr(tokens[i].text_begin, tokens[i].text_len);
  };
  require(tokens[2].kind == TokenKind::Ident && text_of(2) == "core", "error path");
  require(tokens[5].kind == TokenKind::Ident && text_of(5) == "compile_error", "error macro");
  require(tokens[7].kind == TokenKind::Group && tokens[7].end == 9, "error argument group");
  require(tokens[8].kind == TokenKind::Literal && string_literal_value(text_of(8)).has_value(),
          "error message literal");
  // The path up to the bang and the argument group may point at different places, but each part
  // has to begin and end with the same span.
  require(tokens[0].span == tokens[6].span && tokens[7].span == tokens[8].span, "error spans");
}

}  // namespace

void check_stream(const Token* tokens, std::size_t len, std::string_view text,
                  std::uint32_t input_len) {
  require(len == 0 || tokens != nullptr, "token pointer");
  require(len < kMixedSite, "stream length");
  // A stack of the ends of the open groups. The stream length lies at the bottom, and since i
  // stays below it, the popping loop cannot empty the stack.
  std::vector<std::uint32_t> enclosing{static_cast<std::uint32_t>(len)};
  for (std::size_t i = 0; i < len; ++i) {
    while (i >= enclosing.back()) enclosing.pop_back();
    const Token& t = tokens[i];
    require(t.kind <= TokenKind::Copy, "token kind");
    // Inside a group that ends at 4, a child that claims to end at 5 fails here. Requiring an end
    // past i also refuses an extent of zero.
    require(t.end > i && t.end <= enclosing.back(), "subtree ends within its parent");
    if (t.kind == TokenKind::Group) {
      require(t.flag <= static_cast<std::uint8_t>(Delimiter::None), "delimiter");
      check_span(t.span, input_len);
      enclosing.push_back(t.end);
      continue;
    }
    require(t.end == i + 1, "a leaf ends after itself");
    if (t.kind == TokenKind::Copy) {
      // Here the span is an index into the input, so the call-site and mixed-site handles are not
      // accepted.
      require(t.span < input_len, "copy of an input token");
      continue;
    }
    check_span(t.span, input_len);
    // Subtracting after the first test avoids a sum of begin and length that could wrap round and
    // look small.
    require(t.text_begin <= text.size() && t.text_len <= text.size() - t.text_begin, "text range");
    const std::string_view s = text.substr(t.text_begin, t.text_len);
    require(valid_utf8(s), "token text is UTF-8");
    switch (t.kind) {
      case TokenKind::Ident:
        check_ident(s, t.flag);
        break;
      case TokenKind::Punct:
        check_punct(s, t.flag);
        break;
      default:
        check_literal(s, t.flag);
        break;
    }
  }
  check_error_shape(tokens, len, text);
}

void check_abort_message(std::string_view message) {
  require(!message.empty(), "abort message is not empty");
  require(valid_utf8(message), "abort message is UTF-8");
}

}  // namespace qm::fuzz
