/*
 * Turns Rust source text into a flat list of tokens, in which a group is followed by its contents
 * and stores the index one past them, with a parallel list of byte ranges. One forward pass
 * alternates between skipping white space and comments and reading one token, whose first
 * characters choose the reader. The first error ends the pass, and groups still open are closed
 * there, so the tokens before it remain usable. Doc comments become attribute tokens, whose text
 * is appended behind a copy of the source.
 */
#include "lex.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "lex_text.hpp"
#include "syntax/literal.hpp"

namespace qm {
namespace {

using lexing::is_ident_continue;
using lexing::is_ident_start;
using lexing::Quoted;

// Characters that make up operators; each becomes one punctuation token.
// A table, since the lexer asks about every character; `'` starts a
// lifetime or a character literal instead.
constexpr auto kOperatorChars = [] {
  std::array<bool, 256> table{};
  for (const char c : kPunctChars) table[static_cast<unsigned char>(c)] = c != '\'';
  return table;
}();

// The cast matters where char is signed: a byte of a non-ASCII character would otherwise be a
// negative index.
bool is_punct(char c) { return kOperatorChars[static_cast<unsigned char>(c)]; }

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

char close_of(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ')';
    case Delimiter::Bracket:
      return ']';
    case Delimiter::Brace:
      return '}';
    case Delimiter::None:
      break;
  }
  // Matches no closing character. The open groups come from open_group alone, which is never
  // called with the None delimiter.
  return '?';
}

// Raw identifiers of these names would mean something else unraw.
bool can_be_raw(std::string_view name) {
  return name != "_" && name != "crate" && name != "self" && name != "Self" && name != "super";
}

// Good for one run: run_part moves the tokens, the open groups and the error out of the object.
class Lexer {
 public:
  // Lexing may start in the middle of a text; ranges and error offsets still count from the start
  // of the whole source.
  explicit Lexer(std::string_view source, std::size_t begin = 0) : src_(source), pos_(begin) {}

  std::variant<LexedSource, LexError> run() {
    LexedPart part = run_part();
    // Here an error discards the tokens before it; callers that want them use run_part.
    if (part.error) return std::move(*part.error);
    return std::move(part.lexed);
  }

  // On an error, the tokens up to the end of the last whole item before it.
  LexedPart run_part() {
    LexedPart part;
    // Offsets into the buffer's text are 32 bits wide, and that text grows beyond the source by
    // the doc attributes' tokens. Half the range is kept for it.
    if (src_.size() > std::numeric_limits<std::uint32_t>::max() / 2) {
      part.error = LexError{"source text too large", 0, false};
      return part;
    }
    const std::string_view rest = src_.substr(pos_);
    // Only the part to be lexed is checked. The offset found is relative to that part, so pos_ is
    // added back for the error.
    if (const std::size_t bad = first_invalid_utf8(rest); bad != rest.size()) {
      part.error =
          LexError{"source text is not valid UTF-8", static_cast<std::uint32_t>(pos_ + bad), false};
      return part;
    }
    // The source is copied to the front, so an offset into the source is also the offset of the
    // same text in the buffer. Tokens read from the source rely on this.
    out_.buffer.text.assign(src_);
    // Text for the tokens of doc attributes, which the source does not hold.
    synthetic_ = static_cast<std::uint32_t>(out_.buffer.text.size());
    // doc_attribute picks its pieces by position: `#` at 0, `!` at 1, `doc` at 2 to 4 and `=` at
    // 5.
    out_.buffer.text += "#!doc=";
    // A byte order mark or shebang has its meaning only at the very start of a source, not where a
    // later part begins.
    if (pos_ == 0) skip_bom_and_shebang();
    while (!error_) {
      skip_trivia();
      // Trivia can itself fail, for example on an unterminated block comment, or use up the rest
      // of the source.
      if (error_ || pos_ >= src_.size()) break;
      next_token();
    }
    if (!error_ && !open_.empty()) {
      // The innermost open group is blamed: for `( [` the error points at the bracket.
      const std::uint32_t open = open_.back();
      fail("unclosed delimiter", out_.ranges[open].begin);
    }
    if (error_) {
      // The tokens before the error, each group still open closed there.
      const auto kept = static_cast<std::uint32_t>(out_.buffer.tokens.size());
      for (const std::uint32_t open : open_) {
        // Without an end past its last token, a group cut off by the error would look like a leaf
        // and its contents like its siblings.
        out_.buffer.tokens[open].end = kept;
        // For an unclosed delimiter the error's offset is the innermost group's own beginning, so
        // that group gets an empty range; the maximum keeps an end from lying before its
        // beginning.
        out_.ranges[open].end = std::max(out_.ranges[open].begin, error_->offset);
      }
      // Token indexes, the outermost group first.
      part.unclosed = std::move(open_);
      part.error = std::move(*error_);
    }
    part.lexed = std::move(out_);
    return part;
  }

 private:
  char32_t peek(std::size_t at) const { return char_at(src_, at).code; }
  // Looking past the end gives a NUL, so lookahead needs no bounds check. The source may contain a
  // NUL too, so loops test the position as well.
  char byte(std::size_t at) const { return at < src_.size() ? src_[at] : '\0'; }

  void fail(std::string message, std::size_t offset) {
    // Only the first error is kept; what a reader reports after it would be a consequence.
    if (!error_) error_ = LexError{std::move(message), static_cast<std::uint32_t>(offset)};
  }

  std::uint32_t push(TokenKind kind, std::uint8_t flag, std::size_t text_begin,
                     std::size_t text_len, ByteRange range) {
    const auto index = static_cast<std::uint32_t>(out_.buffer.tokens.size());
    Token t{};
    t.kind = kind;
    t.flag = flag;
    t.text_begin = static_cast<std::uint32_t>(text_begin);
    t.text_len = static_cast<std::uint32_t>(text_len);
    // The span is the token's index, and the same index finds its byte range, so both lists must
    // grow together, here and nowhere else.
    t.span = index;
    // Right for a token without contents. A group's end is set again once its last inner token has
    // been pushed.
    t.end = index + 1;
    out_.buffer.tokens.push_back(t);
    out_.ranges.push_back(range);
    return index;
  }

  std::uint32_t push_source(TokenKind kind, std::uint8_t flag, std::size_t begin, std::size_t end) {
    return push(kind, flag, begin, end - begin, range(begin, end));
  }

  static ByteRange range(std::size_t begin, std::size_t end) {
    return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
  }

  void skip_bom_and_shebang() {
    if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (src_.substr(pos_, 2) != "#!") return;
    // `#![` starts an inner attribute, however much space or comment lies
    // between, and is no shebang.
    std::size_t p = pos_ + 2;
    for (;;) {
      const Char c = char_at(src_, p);
      if (lexing::is_pattern_white_space(c.code)) {
        p += c.len;
      } else if (byte(p) == '/' && byte(p + 1) == '/' && !is_doc_line(p)) {
        while (p < src_.size() && src_[p] != '\n') ++p;
      } else if (byte(p) == '/' && byte(p + 1) == '*' && !is_doc_block(p)) {
        // An unterminated comment runs to the end of the source, where no `[` can follow, so the
        // first line then counts as a shebang.
        p = block_comment_end(p).value_or(src_.size());
      } else {
        break;
      }
    }
    if (byte(p) == '[') return;
    while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
  }

  bool is_doc_line(std::size_t p) const {
    const char c = byte(p + 2);
    // `//!` and `///` are doc comments, but four slashes make a plain one.
    return c == '!' || (c == '/' && byte(p + 3) != '/');
  }

  bool is_doc_block(std::size_t p) const {
    const char c = byte(p + 2);
    return c == '!' || (c == '*' && byte(p + 3) != '*' && byte(p + 3) != '/');
  }

  // One past the `*/` that closes the block comment opened at `p`, if any.
  std::optional<std::size_t> block_comment_end(std::size_t p) const {
    std::size_t depth = 1;
    p += 2;
    while (p < src_.size()) {
      if (src_[p] == '/' && byte(p + 1) == '*') {
        ++depth;
        p += 2;
      } else if (src_[p] == '*' && byte(p + 1) == '/') {
        p += 2;
        if (--depth == 0) return p;
      } else {
        ++p;
      }
    }
    return std::nullopt;
  }

  // White space and comments; doc comments become their attribute tokens.
  void skip_trivia() {
    while (!error_ && pos_ < src_.size()) {
      const Char c = char_at(src_, pos_);
      if (lexing::is_pattern_white_space(c.code)) {
        pos_ += c.len;
      } else if (byte(pos_) == '/' && byte(pos_ + 1) == '/') {
        line_comment();
      } else if (byte(pos_) == '/' && byte(pos_ + 1) == '*') {
        block_comment();
      } else {
        return;
      }
    }
  }

  void line_comment() {
    const std::size_t start = pos_;
    const bool doc = is_doc_line(start);
    while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
    if (!doc) return;
    // The compiler reads CRLF as LF, so a CR before the line break is not text.
    std::size_t end = pos_;
    // The CR goes only when a line break follows. One at the very end of the source stays in the
    // text and is refused as a bare CR.
    if (end > start + 3 && src_[end - 1] == '\r' && end < src_.size()) --end;
    doc_attribute(start, end, start + 3, end, byte(start + 2) == '!', "doc-comment");
  }

  void block_comment() {
    const std::size_t start = pos_;
    const bool doc = is_doc_block(start);
    const std::optional<std::size_t> end = block_comment_end(start);
    if (!end) {
      // The position stays at the comment's start; the recorded error is what stops the loops.
      fail(doc ? "unterminated block doc-comment" : "unterminated block comment", start);
      return;
    }
    pos_ = *end;
    if (!doc) return;
    doc_attribute(start, *end, start + 3, *end - 2, byte(start + 2) == '!', "block doc-comment");
  }

  // Makes `/// x` the tokens of `#[doc = " x"]`, and an inner comment those of `#![doc = " x"]`.
  // All of them carry the range of the whole comment, so a message about any of them points at it.
  void doc_attribute(std::size_t begin, std::size_t end, std::size_t text_begin,
                     std::size_t text_end, bool inner, const char* what) {
    std::string value;
    value.reserve(text_end - text_begin);
    for (std::size_t p = text_begin; p < text_end; ++p) {
      if (src_[p] == '\r') {
        // A CRLF inside a block comment is read as LF by dropping the CR; any other CR is an
        // error.
        if (p + 1 < text_end && src_[p + 1] == '\n') continue;
        fail(std::string("bare CR not allowed in ") + what, p);
        return;
      }
      value.push_back(src_[p]);
    }
    const ByteRange r = range(begin, end);
    push(TokenKind::Punct, static_cast<std::uint8_t>(Spacing::Alone), synthetic_, 1, r);
    if (inner)
      push(TokenKind::Punct, static_cast<std::uint8_t>(Spacing::Alone), synthetic_ + 1, 1, r);
    // The group is pushed before its contents, so its end can be set only after the literal.
    const std::uint32_t group =
        push(TokenKind::Group, static_cast<std::uint8_t>(Delimiter::Bracket), 0, 0, r);
    push(TokenKind::Ident, 0, synthetic_ + 2, 3, r);
    push(TokenKind::Punct, static_cast<std::uint8_t>(Spacing::Alone), synthetic_ + 5, 1, r);
    const std::string literal = doc_literal(value);
    // The literal's text begins at the buffer's present size, so the token has to be pushed before
    // the text is appended.
    push(TokenKind::Literal, 0, out_.buffer.text.size(), literal.size(), r);
    out_.buffer.text += literal;
    out_.buffer.tokens[group].end = static_cast<std::uint32_t>(out_.buffer.tokens.size());
  }

  // The compiler escapes doc text the way it debug-prints characters, which
  // also escapes single quotes; nothing else in the escaped form has one.
  static std::string doc_literal(std::string_view value) {
    const Str plain = string_literal_source(value);
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) {
      // Turns `it's` into `it\'s`; the other escapes have already been made.
      if (c == '\'') out.push_back('\\');
      out.push_back(c);
    }
    return out;
  }

  // Expects a position inside the source and past any trivia. The letters r, b and c are tried as
  // literal prefixes first and fall through to a plain identifier, so `bar` is not taken for a
  // byte string.
  void next_token() {
    const std::size_t start = pos_;
    const char c = src_[pos_];
    switch (c) {
      case '(':
        open_group(Delimiter::Parenthesis);
        return;
      case '[':
        open_group(Delimiter::Bracket);
        return;
      case '{':
        open_group(Delimiter::Brace);
        return;
      case ')':
      case ']':
      case '}':
        close_group(c);
        return;
      case '\'':
        lifetime_or_char();
        return;
      case '"':
        quoted_string(start, start + 1, Quoted::Str, "unterminated double quote string");
        return;
      case 'r':
        // Has to be asked before the raw string, since `r#name` and `r#"text"#` begin alike; the
        // character after the `#` decides.
        if (raw_ident_follows(pos_ + 1)) return raw_ident();
        if (byte(pos_ + 1) == '#' || byte(pos_ + 1) == '"')
          return raw_string(start, pos_ + 1, Quoted::Str);
        break;
      case 'b':
        if (byte(pos_ + 1) == '\'') return quoted_char(start, pos_ + 1, Quoted::Byte);
        if (byte(pos_ + 1) == '"') {
          return quoted_string(start, pos_ + 2, Quoted::ByteStr,
                               "unterminated double quote byte string");
        }
        if (byte(pos_ + 1) == 'r' && (byte(pos_ + 2) == '"' || byte(pos_ + 2) == '#')) {
          return raw_string(start, pos_ + 2, Quoted::ByteStr);
        }
        break;
      case 'c':
        if (byte(pos_ + 1) == '"') {
          return quoted_string(start, pos_ + 2, Quoted::CStr, "unterminated C string");
        }
        if (byte(pos_ + 1) == 'r' && (byte(pos_ + 2) == '"' || byte(pos_ + 2) == '#')) {
          return raw_string(start, pos_ + 2, Quoted::CStr);
        }
        break;
      default:
        break;
    }
    // Identifiers may start with a non-ASCII character, so the whole character is decoded here
    // rather than its first byte tested.
    const Char ch = char_at(src_, pos_);
    if (is_ident_start(ch.code)) return ident();
    if (is_digit(ch.code)) return number();
    if (is_punct(c)) return punct();
    fail("unknown start of token: " + lexing::show_char(ch.code), start);
  }

  void open_group(Delimiter d) {
    open_.push_back(
        push(TokenKind::Group, static_cast<std::uint8_t>(d), 0, 0, range(pos_, pos_ + 1)));
    ++pos_;
  }

  void close_group(char c) {
    if (open_.empty()) {
      fail(std::string("unexpected closing delimiter: `") + c + "`", pos_);
      return;
    }
    const std::uint32_t group = open_.back();
    // On a mismatch the group stays on the stack, so that run_part closes it at the error like any
    // other open group.
    if (close_of(out_.buffer.tokens[group].delimiter()) != c) {
      fail(std::string("mismatched closing delimiter: `") + c + "`", pos_);
      return;
    }
    open_.pop_back();
    // Everything pushed since the opening lies inside, so the present count is one past the last
    // inner token; an empty group ends right after itself.
    out_.buffer.tokens[group].end = static_cast<std::uint32_t>(out_.buffer.tokens.size());
    out_.ranges[group].end = static_cast<std::uint32_t>(pos_ + 1);
    ++pos_;
  }

  // Joint when an operator character follows at once; a comment, a lifetime
  // or a character literal right after does not make it joint.
  Spacing spacing_after(std::size_t p) const {
    const char next = byte(p);
    if (p >= src_.size() || !is_punct(next)) return Spacing::Alone;
    // In `+// note` the slash begins a comment, so the plus stands alone, while in `+=` it is
    // joint.
    if (next == '/' && (byte(p + 1) == '/' || byte(p + 1) == '*')) return Spacing::Alone;
    return Spacing::Joint;
  }

  void punct() {
    push_source(TokenKind::Punct, static_cast<std::uint8_t>(spacing_after(pos_ + 1)), pos_,
                pos_ + 1);
    ++pos_;
  }

  std::size_t ident_end(std::size_t p) const {
    for (;;) {
      const Char c = char_at(src_, p);
      if (!is_ident_continue(c.code)) return p;
      p += c.len;
    }
  }

  bool raw_ident_follows(std::size_t p) const {
    return byte(p) == '#' && is_ident_start(peek(p + 1));
  }

  void ident() {
    const std::size_t start = pos_;
    pos_ = ident_end(pos_ + char_at(src_, pos_).len);
    // An identifier directly before `#`, `"` or `'` is reserved since the
    // 2021 edition, but older editions read it as two tokens (`impl#x` in a
    // quasi-quote); tools read code of every edition, so take the older
    // reading: in 2021 code the compiler reports it anyway.
    push_source(TokenKind::Ident, 0, start, pos_);
  }

  void raw_ident() {
    const std::size_t start = pos_;
    pos_ = ident_end(pos_ + 2);
    const std::string_view name = src_.substr(start + 2, pos_ - start - 2);
    if (!can_be_raw(name)) {
      std::string message = "`";
      message.append(name).append("` cannot be a raw identifier");
      fail(message, start);
      return;
    }
    // The token's text keeps the `r#`, and the flag marks it as raw.
    push_source(TokenKind::Ident, kRawIdent, start, pos_);
  }

  // Tells `'a'` from `'a` by the character after the first one. A digit is let through as a
  // possible lifetime so that `'1x` can get an error of its own further down.
  void lifetime_or_char() {
    const std::size_t start = pos_;
    const Char first = char_at(src_, start + 1);
    const char32_t second = peek(start + 1 + first.len);
    const bool can_be_lifetime =
        second != '\'' && (is_ident_start(first.code) || is_digit(first.code));
    if (!can_be_lifetime) return quoted_char(start, start, Quoted::Char);

    // `'r#name` is a raw lifetime. The quote, the `r` and the `#` are one byte each, so the name
    // starts three bytes in.
    if (first.code == 'r' && second == '#' && is_ident_start(peek(start + 3))) {
      pos_ = ident_end(start + 3);
      return lifetime(start, start + 1, kRawIdent);
    }
    const std::size_t name_end = ident_end(start + 1 + first.len);
    if (byte(name_end) == '\'') {
      // A quote after the name: a character literal of more than one character.
      return quoted_char(start, start, Quoted::Char);
    }
    if (is_digit(first.code)) {
      fail("lifetimes cannot start with a number", start);
      return;
    }
    pos_ = name_end;
    lifetime(start, start + 1, 0);
  }

  // The compiler hands a lifetime over as a joint quote and an identifier,
  // both spanning the whole lifetime.
  void lifetime(std::size_t start, std::size_t name_begin, std::uint8_t flag) {
    const ByteRange r = range(start, pos_);
    push(TokenKind::Punct, static_cast<std::uint8_t>(Spacing::Joint), start, 1, r);
    push(TokenKind::Ident, flag, name_begin, pos_ - name_begin, r);
  }

  void literal_with_suffix(std::size_t start) {
    // Any identifier directly after a literal joins its token: `1u8` and `"a"x` are one token
    // each. Whether the suffix has a meaning is not decided here.
    if (is_ident_start(peek(pos_))) pos_ = ident_end(pos_);
    push_source(TokenKind::Literal, 0, start, pos_);
  }

  // A character or byte literal whose opening quote is at `quote`.
  void quoted_char(std::size_t start, std::size_t quote, Quoted kind) {
    std::size_t p = quote + 1;
    const Char first = char_at(src_, p);
    bool terminated = false;
    // One character and its closing quote are taken at once. This also lets `'/'` through, which
    // the search below would give up on.
    if (first.code != '\\' && first.code != kEof && byte(p + first.len) == '\'') {
      p += first.len + 1;
      terminated = true;
    } else {
      while (p < src_.size()) {
        const char c = src_[p];
        if (c == '\'') {
          ++p;
          terminated = true;
          break;
        }
        // A slash, or a line break without a quote right after it, ends the search, so a missing
        // quote does not make the literal run on through the following code.
        if (c == '/') break;
        if (c == '\n' && byte(p + 1) != '\'') break;
        // A backslash takes the next byte with it, so the escaped quote in `'\''` does not close
        // the literal.
        p += c == '\\' ? 2 : 1;
      }
    }
    if (!terminated) {
      fail(kind == Quoted::Char ? "unterminated character literal" : "unterminated byte constant",
           start);
      return;
    }
    // The search only found the closing quote. Whether the contents are valid for this kind of
    // literal is checked here, between the quotes.
    if (auto e = lexing::check_quoted(src_, quote + 1, p - 1, kind)) {
      fail(std::move(e->message), e->offset);
      return;
    }
    pos_ = p;
    literal_with_suffix(start);
  }

  // A string whose contents begin at `body`, after the opening quote.
  void quoted_string(std::size_t start, std::size_t body, Quoted kind, const char* unterminated) {
    std::size_t p = body;
    for (;;) {
      if (p >= src_.size()) {
        fail(unterminated, start);
        return;
      }
      const char c = src_[p++];
      if (c == '"') break;
      // Only an escaped backslash or quote can mislead the search for the end, so only those are
      // skipped in pairs; the check below sees the other escapes.
      if (c == '\\' && (byte(p) == '\\' || byte(p) == '"')) ++p;
    }
    if (auto e = lexing::check_quoted(src_, body, p - 1, kind)) {
      fail(std::move(e->message), e->offset);
      return;
    }
    pos_ = p;
    literal_with_suffix(start);
  }

  // A raw string whose `#`s or opening quote are at `hashes`.
  void raw_string(std::size_t start, std::size_t hashes, Quoted kind) {
    std::size_t p = hashes;
    while (byte(p) == '#' && p < src_.size()) ++p;
    // The number of `#` that must follow the closing quote; 0 for `r"..."`, where the first quote
    // closes.
    const std::size_t count = p - hashes;
    if (byte(p) != '"' || p >= src_.size()) {
      const char32_t bad = peek(p);
      fail(bad == kEof ? "found invalid character; only `#` is allowed in raw string delimitation"
                       : "found invalid character; only `#` is allowed in raw string "
                         "delimitation: " +
                             lexing::show_char(bad),
           p);
      return;
    }
    const std::size_t body = ++p;
    for (;;) {
      while (p < src_.size() && src_[p] != '"') ++p;
      if (p >= src_.size()) {
        fail("unterminated raw string", start);
        return;
      }
      const std::size_t close = p++;
      std::size_t seen = 0;
      while (seen < count && byte(p) == '#' && p < src_.size()) ++seen, ++p;
      // In `r##"a"#b"##` the quote after `a` has only one `#`, so it belongs to the contents and
      // the search goes on behind it.
      if (seen == count) {
        // Asked only once the end is found, so a string that is also unterminated is reported as
        // that.
        if (count > 255) {
          fail(
              "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, "
              "but found " +
                  std::to_string(count),
              start);
          return;
        }
        if (auto e = lexing::check_raw(src_, body, close, kind)) {
          fail(std::move(e->message), e->offset);
          return;
        }
        break;
      }
    }
    pos_ = p;
    literal_with_suffix(start);
  }

  std::size_t digits_end(std::size_t p, bool hex, bool& any) const {
    any = false;
    for (;; ++p) {
      const char c = byte(p);
      // An underscore is passed over without counting as a digit, so `0x_` ends with `any` false
      // and is refused.
      if (c == '_') continue;
      const bool digit =
          (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      if (!digit || p >= src_.size()) return p;
      any = true;
    }
  }

  void number() {
    const std::size_t start = pos_;
    int base = 10;
    bool any = true;
    std::size_t p = start + 1;
    if (src_[start] == '0') {
      const char b = byte(p);
      if (b == 'b' || b == 'o' || b == 'x') {
        base = b == 'b' ? 2 : b == 'o' ? 8 : 16;
        // Binary and octal numbers take every decimal digit here. `0b12` thus stays one token, and
        // the loop further down can blame the `2` itself.
        p = digits_end(p + 1, base == 16, any);
        if (!any) {
          fail("no valid digits found for number", start);
          return;
        }
      } else {
        p = digits_end(p, false, any);
      }
    } else {
      p = digits_end(p, false, any);
    }
    const std::size_t digits_stop = p;
    bool is_float = false;
    bool empty_exponent = false;
    // Expects `p` on the `e`. A sign is optional but a digit is not: `1e+` sets empty_exponent.
    const auto exponent = [&] {
      ++p;
      if (byte(p) == '+' || byte(p) == '-') ++p;
      bool digits = false;
      p = digits_end(p, false, digits);
      empty_exponent = !digits;
    };
    // `1.foo` and `1..2` leave the dot to the next token.
    if (byte(p) == '.' && p < src_.size() && byte(p + 1) != '.' && !is_ident_start(peek(p + 1))) {
      is_float = true;
      ++p;
      if (is_digit(peek(p))) {
        bool digits = false;
        p = digits_end(p, false, digits);
        if (byte(p) == 'e' || byte(p) == 'E') exponent();
      }
    } else if (base != 16 && (byte(p) == 'e' || byte(p) == 'E')) {
      is_float = true;
      exponent();
    }
    if (empty_exponent) {
      fail("expected at least one digit in exponent", start);
      return;
    }
    // Comes before the digit check, so `0b2.0` is reported as a binary float and not for its `2`.
    if (is_float && base != 10) {
      fail(std::string(base == 2   ? "binary"
                       : base == 8 ? "octal"
                                   : "hexadecimal") +
               " float literal is not supported",
           start);
      return;
    }
    if (base == 2 || base == 8) {
      for (std::size_t d = start + 2; d < digits_stop; ++d) {
        if (src_[d] != '_' && src_[d] - '0' >= base) {
          fail("invalid digit for a base " + std::to_string(base) + " literal", d);
          return;
        }
      }
    }
    // The position moves only now that the number is known to be valid; a suffix may still extend
    // the token.
    pos_ = p;
    literal_with_suffix(start);
  }

  // A view, so the caller's text has to outlive the lexer. The result holds a copy of its own.
  std::string_view src_;
  std::size_t pos_ = 0;
  // Where the fixed text for doc attributes begins in the buffer, which is right behind the
  // source.
  std::uint32_t synthetic_ = 0;
  LexedSource out_;
  // Groups not yet closed, innermost last. They are indexes because the token list may move in
  // memory as it grows.
  std::vector<std::uint32_t> open_;
  std::optional<LexError> error_;
};

}  // namespace

std::variant<LexedSource, LexError> lex(std::string_view source) { return Lexer(source).run(); }

LexedPart lex_part(std::string_view source, std::size_t begin) {
  // A beginning past the end is clamped, since substr would throw on it; the result then has no
  // tokens and no error.
  return Lexer(source, std::min(begin, source.size())).run_part();
}

}  // namespace qm
