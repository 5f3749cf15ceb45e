#include "literal.hpp"

#include <cstdint>
#include <cstring>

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
std::optional<std::string> normalise_line_breaks(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\r') {
      if (i + 1 < body.size() && body[i + 1] == '\n') continue;
      return std::nullopt;
    }
    out.push_back(body[i]);
  }
  return out;
}

// `\u{...}` with `pos` just past the `u`; advances past the closing brace.
std::optional<std::uint32_t> unicode_escape(std::string_view s, std::size_t& pos) {
  if (pos >= s.size() || s[pos] != '{') return std::nullopt;
  ++pos;
  // The first character must be a digit: neither `}` nor `_` may open it.
  if (pos >= s.size() || hex_digit(s[pos]) < 0) return std::nullopt;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '}') {
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
      return value;
    }
    if (c == '_') continue;
    const int d = hex_digit(c);
    if (d < 0 || ++digits > kMaxUnicodeEscapeDigits) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return std::nullopt;
}

// The body of an ordinary string, between its quotes, line breaks already
// normalised.
std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos >= s.size()) return std::nullopt;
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
        if (s.size() - pos < 2) return std::nullopt;
        const int hi = hex_digit(s[pos]);
        const int lo = hex_digit(s[pos + 1]);
        // Only ASCII: a string holds characters, not bytes.
        if (hi < 0 || lo < 0 || hi > 7) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        pos += 2;
        break;
      }
      case 'u': {
        const auto cp = unicode_escape(s, pos);
        if (!cp) return std::nullopt;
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
        return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> ordinary_value(std::string_view text) {
  // text starts with the opening quote. Find the closing one: the first
  // quote not taken by an escape.
  std::size_t pos = 1;
  while (pos < text.size() && text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
  // A suffix ("abc"x) makes it something other than a plain string; the
  // compiler would not accept it where a message is read anyway.
  if (pos + 1 != text.size()) return std::nullopt;
  const auto body = normalise_line_breaks(text.substr(1, pos - 1));
  if (!body) return std::nullopt;
  return unescape(*body);
}

std::optional<std::string> raw_value(std::string_view text) {
  // text starts with `r`.
  std::size_t hashes = 0;
  while (1 + hashes < text.size() && text[1 + hashes] == '#') ++hashes;
  if (hashes > kMaxRawHashes) return std::nullopt;
  const std::size_t open = 1 + hashes;
  if (open >= text.size() || text[open] != '"') return std::nullopt;
  // The closing delimiter is the first quote followed by as many hashes.
  const std::string closing = "\"" + std::string(hashes, '#');
  const std::size_t close = text.find(closing, open + 1);
  if (close == std::string_view::npos || close + closing.size() != text.size()) {
    return std::nullopt;
  }
  return normalise_line_breaks(text.substr(open + 1, close - open - 1));
}

}  // namespace

// Doc comments seldom hold an escape, a quote or a carriage return; their
// value is then the text between the quotes. Taking it in one copy keeps the
// common case cheap in the unoptimised builds the derive usually runs in.
static std::optional<std::string> plain_value(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  const std::string_view body = text.substr(1, text.size() - 2);
  for (const char special : {'\\', '"', '\r'}) {
    if (std::memchr(body.data(), special, body.size()) != nullptr) return std::nullopt;
  }
  return std::string(body);
}

std::optional<std::string> string_literal_value(std::string_view source_text) {
  // Source files are UTF-8, so a literal that is not cannot have come from one.
  if (first_invalid_utf8(source_text) != source_text.size() || source_text.empty()) {
    return std::nullopt;
  }
  if (auto plain = plain_value(source_text)) return plain;
  if (source_text[0] == '"') return ordinary_value(source_text);
  if (source_text[0] == 'r') return raw_value(source_text);
  return std::nullopt;
}

}  // namespace qm
