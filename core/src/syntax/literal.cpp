#include "literal.hpp"

#include <cstdint>

#include "optional.hpp"
#include "str.hpp"
#include "utf8.hpp"

namespace qm {
namespace {

// The compiler refuses more than this many `#` around a raw string.
constexpr std::size_t kMaxRawHashes = 255;
constexpr std::size_t kMaxUnicodeEscapeDigits = 6;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The body's line breaks as the compiler sees them once it has read the
// file: CRLF becomes LF, and a carriage return on its own is refused.
Optional<Str> normalise_line_breaks(StrView body) {
  Str out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r') {
      if (i + 1 < body.size() && body[i + 1] == '\n') continue;
      return kNone;
    }
    out.push_back(body[i]);
  }
  return out;
}

// `\u{...}` with `pos` just past the `u`; advances past the closing brace.
Optional<std::uint32_t> unicode_escape(StrView s, std::size_t& pos) {
  if (pos >= s.size() || s[pos] != '{') return kNone;
  ++pos;
  // The first character must be a digit: neither `}` nor `_` may open it.
  if (pos >= s.size() || hex_digit(s[pos]) < 0) return kNone;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '}') {
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kNone;
      return value;
    }
    if (c == '_') continue;
    const int d = hex_digit(c);
    if (d < 0 || ++digits > kMaxUnicodeEscapeDigits) return kNone;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return kNone;
}

// The body of an ordinary string, between its quotes, line breaks already
// normalised.
Optional<Str> unescape(StrView s) {
  Str out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') return kNone;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos >= s.size()) return kNone;
    const char e = s[pos++];
    switch (e) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '0':
        out.push_back('\0');
        break;
      case '\'':
        out.push_back('\'');
        break;
      case '"':
        out.push_back('"');
        break;
      case 'x': {
        if (s.size() - pos < 2) return kNone;
        const int hi = hex_digit(s[pos]);
        const int lo = hex_digit(s[pos + 1]);
        // Only ASCII: a string holds characters, not bytes.
        if (hi < 0 || lo < 0 || hi > 7) return kNone;
        out.push_back(static_cast<char>(hi * 16 + lo));
        pos += 2;
        break;
      }
      case 'u': {
        const auto cp = unicode_escape(s, pos);
        if (!cp) return kNone;
        append_utf8(*cp, out);
        break;
      }
      case '\n':
        // The compiler skips only ASCII white space here; any other white
        // space character stays in the value.
        while (pos < s.size() &&
               (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r')) {
          ++pos;
        }
        break;
      default:
        return kNone;
    }
  }
  return out;
}

Optional<Str> ordinary_value(StrView text) {
  // text starts with the opening quote. Find the closing one: the first
  // quote not taken by an escape.
  std::size_t pos = 1;
  while (pos < text.size() && text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
  // A suffix ("abc"x) makes it something other than a plain string; the
  // compiler would not accept it where a message is read anyway.
  if (pos + 1 != text.size()) return kNone;
  const auto body = normalise_line_breaks(text.substr(1, pos - 1));
  if (!body) return kNone;
  return unescape(*body);
}

Optional<Str> raw_value(StrView text) {
  // text starts with `r`.
  std::size_t hashes = 0;
  while (1 + hashes < text.size() && text[1 + hashes] == '#') ++hashes;
  if (hashes > kMaxRawHashes) return kNone;
  const std::size_t open = 1 + hashes;
  if (open >= text.size() || text[open] != '"') return kNone;
  // The closing delimiter is the first quote followed by as many hashes.
  const Str closing = "\"" + Str(hashes, '#');
  const std::size_t close = text.find(closing, open + 1);
  if (close == StrView::npos || close + closing.size() != text.size()) {
    return kNone;
  }
  return normalise_line_breaks(text.substr(open + 1, close - open - 1));
}

}  // namespace

// Doc comments seldom hold an escape, a quote or a carriage return; their
// value is then the text between the quotes. Taking it in one copy keeps the
// common case cheap in the unoptimised builds the derive usually runs in.
static Optional<Str> plain_value(StrView text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return kNone;
  const StrView body = text.substr(1, text.size() - 2);
  constexpr char kSpecial[] = {'\\', '"', '\r'};
  for (const char special : kSpecial) {
    if (find_byte(body.data(), special, body.size()) != nullptr) return kNone;
  }
  return Str(body);
}

Optional<Str> string_literal_value(StrView source_text) {
  // Source files are UTF-8, so a literal that is not cannot have come from one.
  if (first_invalid_utf8(source_text) != source_text.size() || source_text.empty()) {
    return kNone;
  }
  if (auto plain = plain_value(source_text)) return plain;
  if (source_text[0] == '"') return ordinary_value(source_text);
  if (source_text[0] == 'r') return raw_value(source_text);
  return kNone;
}

}  // namespace qm
