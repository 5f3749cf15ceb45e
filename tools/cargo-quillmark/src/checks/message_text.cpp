/*
 * Rebuilds a message's text byte by byte and keeps, beside each byte, the range of the source file
 * it stands for. message_of chooses between the override literal and the doc attributes; string
 * literals are walked by map_string_literal and doc comments by doc_value, and doc_piece then
 * trims each doc value before the pieces are joined. The walks repeat work that the qm reader also
 * does, so their text is compared with the reader's and dropped when the two differ. Text and
 * ranges grow together through MappedText::push, which keeps the two the same length.
 */
#include "message_text.hpp"

#include "doc_text.hpp"
#include "syntax/literal.hpp"
#include "syntax/utf8.hpp"

namespace qm::tools {

namespace message_mapping {
namespace {

using qm::ByteRange;

ByteRange range(std::size_t begin, std::size_t end) {
  return ByteRange{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

// Appends the character at `text[pos]`, each of its bytes standing for
// the source range [at, at_end); returns its length.
std::size_t push_char(MappedText& out, std::string_view text, std::size_t pos, ByteRange r) {
  // A position where no character can be read has length 0; it counts as one byte so that the
  // calling loops still move forward.
  qm::Char c = qm::char_at(text, pos);
  std::size_t len = c.len == 0 ? 1 : c.len;
  for (std::size_t k = 0; k < len && pos + k < text.size(); ++k) out.push(text[pos + k], r);
  return len;
}

std::size_t char_len(std::string_view text, std::size_t pos) {
  qm::Char c = qm::char_at(text, pos);
  return c.len == 0 ? 1 : c.len;
}

// Gives -1 for a character that is no hex digit; callers do not test for it, since the literal
// reader has accepted the escape already.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void push_utf8(MappedText& out, std::uint32_t cp, ByteRange r) {
  if (cp < 0x80) {
    out.push(static_cast<char>(cp), r);
  } else if (cp < 0x800) {
    out.push(static_cast<char>(0xC0 | (cp >> 6)), r);
    out.push(static_cast<char>(0x80 | (cp & 0x3F)), r);
  } else if (cp < 0x10000) {
    out.push(static_cast<char>(0xE0 | (cp >> 12)), r);
    out.push(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), r);
    out.push(static_cast<char>(0x80 | (cp & 0x3F)), r);
  } else {
    out.push(static_cast<char>(0xF0 | (cp >> 18)), r);
    out.push(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)), r);
    out.push(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), r);
    out.push(static_cast<char>(0x80 | (cp & 0x3F)), r);
  }
}

// The body of an ordinary string, [pos, close) of the file; only escapes
// that the literal reader accepts reach here, since its value is compared
// with the reader's afterwards.
void map_escaped(std::string_view s, std::size_t pos, std::size_t close, MappedText& out) {
  while (pos < close) {
    std::size_t start = pos;
    // Skipping only the `\r` leaves the `\n` for the next turn, so a CRLF line end becomes one
    // `\n` whose range is the `\n` alone.
    if (s[pos] == '\r' && pos + 1 < close && s[pos + 1] == '\n') {
      ++pos;
      continue;
    }
    if (s[pos] != '\\') {
      pos += push_char(out, s, pos, range(pos, pos + char_len(s, pos)));
      continue;
    }
    char e = pos + 1 < close ? s[pos + 1] : '\0';
    pos += 2;
    // An escape with no special meaning here, such as `\"` or `\\`, stands for the character after
    // the backslash.
    char simple = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == '0' ? '\0' : e;
    // For `\x41` this computes 4 * 16 + 1 = 65, the letter A, and its range covers all four source
    // characters.
    if (e == 'x' && pos + 2 <= close) {
      int v = hex_value(s[pos]) * 16 + hex_value(s[pos + 1]);
      pos += 2;
      out.push(static_cast<char>(v), range(start, pos));
    } else if (e == 'u') {
      std::uint32_t cp = 0;
      for (++pos; pos < close && s[pos] != '}'; ++pos) {
        if (s[pos] != '_') cp = cp * 16 + static_cast<std::uint32_t>(hex_value(s[pos]));
      }
      ++pos;
      // A backslash at a line's end produces no text: the line break and the white space that
      // follows are skipped, so the next byte's range starts after them.
      push_utf8(out, cp, range(start, pos));
    } else if (e == '\n' || (e == '\r' && pos < close && s[pos] == '\n')) {
      while (pos < close && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r')) {
        ++pos;
      }
    } else {
      out.push(simple, range(start, pos));
    }
  }
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

bool white_at(std::string_view t, std::size_t pos) {
  return qm::is_white_space(qm::char_at(t, pos).code);
}

// Narrows the span at both ends without copying, so its offsets still index the `from` ranges of
// the text it was taken from.
Span trim(std::string_view t, Span s) {
  while (s.begin < s.end && white_at(t, s.begin)) s.begin += char_len(t, s.begin);
  while (s.end > s.begin) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character.
    // Unless the character read there ends exactly at the span's end and is white space, trimming
    // stops.
    std::size_t start = s.end - 1;
    while (start > s.begin && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    if (start + char_len(t, start) != s.end || !white_at(t, start)) break;
    s.end = start;
  }
  return s;
}

void append_part(MappedText& out, const MappedText& in, Span s) {
  for (std::size_t i = s.begin; i < s.end; ++i) out.push(in.text[i], in.from[i]);
}

// One doc attribute's piece, as the reader trims it; empty when blank.
MappedText doc_piece(const MappedText& value) {
  std::string_view t = value.text;
  MappedText joined;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = t.find('\n', start);
    Span line{start, lf == std::string_view::npos ? t.size() : lf};
    // Only a `\r` directly before a `\n` belongs to the line end; one at the very end of the text
    // is left to trim.
    if (lf != std::string_view::npos && line.end > line.begin && t[line.end - 1] == '\r') {
      --line.end;
    }
    // `start - 1` is the index of the `\n` that ended the line before, so the joined break keeps
    // the source of the real one.
    if (start != 0) joined.push('\n', value.from[start - 1]);
    // Trims, drops leading stars, then trims again: a block comment's line ` * Hello` becomes
    // `Hello`.
    line = trim(t, line);
    while (line.begin < line.end && t[line.begin] == '*') ++line.begin;
    append_part(joined, value, trim(t, line));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  MappedText piece;
  append_part(piece, joined, trim(joined.text, Span{0, joined.text.size()}));
  return piece;
}

// Follows a token of the item back to the token of the file it came from; nothing when either
// index is out of bounds, as for a token with no place in the file.
std::optional<std::uint32_t> file_token(const ItemSource& s, std::uint32_t item_token) {
  if (item_token >= s.input.origin.size()) return std::nullopt;
  std::uint32_t t = s.input.origin[item_token];
  if (t >= s.file.ranges.size()) return std::nullopt;
  return t;
}

// The literal of `doc = "..."` or `quillmark("...")`, when it is one token
// written in the source.
std::optional<MappedText> literal_at(const ItemSource& s, std::uint32_t item_token,
                                     std::uint32_t stop) {
  // A value of several tokens, such as `concat!("a", "b")`, has no single literal to point into.
  if (item_token + 1 != stop || item_token >= s.input.buffer.size()) return std::nullopt;
  if (s.input.buffer.tokens[item_token].kind != qm::TokenKind::Literal) return std::nullopt;
  std::optional<std::uint32_t> t = file_token(s, item_token);
  if (!t) return std::nullopt;
  return map_string_literal(s.text, s.file.ranges[*t]);
}

std::optional<MappedText> doc_value(const ItemSource& s, const qm::Attribute& attr) {
  if (attr.style != qm::Attribute::Style::NameValue) return std::nullopt;
  std::optional<std::uint32_t> hash = file_token(s, attr.range.begin);
  if (!hash) return std::nullopt;
  // For a doc comment the attribute's first token maps to the whole comment in the file, so the
  // first three characters tell a comment from a written `#[doc = "..."]`.
  ByteRange r = s.file.ranges[*hash];
  std::string_view written = s.text.substr(r.begin, r.end - r.begin);
  bool line = written.substr(0, 3) == "///";
  bool block = written.substr(0, 3) == "/**";
  if (!line && !block) return literal_at(s, attr.value.begin, attr.value.end);
  MappedText out;
  std::size_t end = block ? r.end - 2 : r.end;
  for (std::size_t p = r.begin + 3; p < end;) {
    if (s.text[p] == '\r' && p + 1 < end && s.text[p + 1] == '\n') {
      ++p;
      continue;
    }
    p += push_char(out, s.text, p, range(p, p + char_len(s.text, p)));
  }
  return out;
}

bool has_path(const ItemSource& s, const qm::Attribute& attr, std::string_view name) {
  return attr.path_ident < s.input.buffer.size() && s.input.buffer.text_of(attr.path_ident) == name;
}

}  // namespace
}  // namespace message_mapping

// A begin past the last byte gives the empty range just after the text, which lets a caller point
// at something missing at the end. An end past the text is cut to its length.
qm::ByteRange MappedText::source_of(std::size_t begin, std::size_t end) const {
  if (from.empty()) return qm::ByteRange{0, 0};
  if (begin >= from.size()) return qm::ByteRange{from.back().end, from.back().end};
  if (end <= begin) return qm::ByteRange{from[begin].begin, from[begin].begin};
  end = std::min(end, from.size());
  qm::ByteRange r{from[begin].begin, from[end - 1].end};
  if (r.end < r.begin) r.end = r.begin;
  return r;
}

std::optional<MappedText> map_string_literal(std::string_view file_text, qm::ByteRange literal) {
  using namespace message_mapping;
  // The ends are checked before substr, which would throw for a begin past the file's text.
  if (literal.end > file_text.size() || literal.begin >= literal.end) return std::nullopt;
  std::string_view src = file_text.substr(literal.begin, literal.end - literal.begin);
  const qm::Optional<qm::Str> read = qm::string_literal_value(src);
  if (!read) return std::nullopt;
  const std::optional<std::string> value{std::string(*read)};
  MappedText out;
  // For `r##"ab"##` the quote is at index 3, so there are 2 hashes; the body starts 4 bytes in and
  // stops 3 bytes before the end.
  if (src[0] == 'r') {
    std::size_t hashes = src.find('"') - 1;
    std::size_t close = literal.end - 1 - hashes;
    for (std::size_t p = literal.begin + hashes + 2; p < close;) {
      if (file_text[p] == '\r' && p + 1 < close && file_text[p + 1] == '\n') {
        ++p;
        continue;
      }
      p += push_char(out, file_text, p, range(p, p + char_len(file_text, p)));
    }
  } else {
    map_escaped(file_text, literal.begin + 1, literal.end - 1, out);
  }
  // Anything this walk reads otherwise than the literal reader does is left
  // unchecked rather than pointed at the wrong characters.
  if (out.text != *value) return std::nullopt;
  return out;
}

std::optional<MappedText> message_of(const ItemSource& source, const qm::Vec<qm::Attribute>& attrs,
                                     bool ignore_extra_doc_attributes) {
  using namespace message_mapping;
  // The first `quillmark` attribute decides alone: doc attributes are not looked at even when its
  // literal cannot be traced.
  for (const qm::Attribute& attr : attrs) {
    if (!has_path(source, attr, "quillmark")) continue;
    if (attr.style != qm::Attribute::Style::List) return std::nullopt;
    return literal_at(source, attr.list_group + 1, source.input.buffer.tokens[attr.list_group].end);
  }
  bool seen = false;
  bool any = false;
  MappedText text;
  for (const qm::Attribute& attr : attrs) {
    if (!has_path(source, attr, "doc")) continue;
    seen = true;
    std::optional<MappedText> value = doc_value(source, attr);
    if (!value) return std::nullopt;
    MappedText piece = doc_piece(*value);
    // The derive's own rules decide; a walk that reads otherwise points at
    // nothing rather than at the wrong characters.
    if (piece.text != qm::doc_piece(value->text)) return std::nullopt;
    // A blank piece ends the message when extra doc attributes are ignored, and the later ones go
    // unread. Otherwise the whole message is given up.
    if (piece.text.empty()) {
      if (!ignore_extra_doc_attributes) return std::nullopt;
      break;
    }
    // `/// a` followed by `/// b` reads `a b`; the space gets an empty range at the end of `a`.
    // `any` is set only after a piece with text, so `from.back()` exists.
    if (any) {
      qm::ByteRange joint{text.from.back().end, text.from.back().end};
      text.push(' ', joint);
    }
    append_part(text, piece, Span{0, piece.text.size()});
    any = true;
  }
  // No doc attribute at all gives nothing, while a blank first one under the ignoring rule gives
  // an empty message.
  if (!seen) return std::nullopt;
  return text;
}

}  // namespace qm::tools
