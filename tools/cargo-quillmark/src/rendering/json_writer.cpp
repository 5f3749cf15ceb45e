/*
 * Serialises a `JsonValue` tree by appending to a single string, depth first. Object keys and
 * string values both pass through `json_string`, so one place decides the escaping. The recursion
 * in `write` goes as deep as the value is nested.
 */
#include "json_writer.hpp"

#include "syntax/utf8.hpp"

namespace qm::tools {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
      continue;
    }
    const qm::Char ch = qm::char_at(text, i);
    // `i` is inside the text, so this code marks a malformed byte, not the end. Stepping one byte
    // keeps the loop moving and gives each such byte its own replacement.
    if (ch.code == qm::kEof) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    out.append(text.substr(i, ch.len));
    i += ch.len;
  }
  out += '"';
  return out;
}

namespace {

void write(const JsonValue& v, std::string& out) {
  switch (v.kind) {
    case JsonValue::Kind::Null:
      out += "null";
      return;
    case JsonValue::Kind::Bool:
      out += v.boolean ? "true" : "false";
      return;
    case JsonValue::Kind::Number:
      // The number's text is copied unchecked, so whoever builds the value must supply a valid
      // JSON number.
      out += v.text;
      return;
    case JsonValue::Kind::String:
      out += json_string(v.text);
      return;
    case JsonValue::Kind::Array:
      out += '[';
      for (std::size_t k = 0; k < v.items.size(); ++k) {
        if (k > 0) out += ',';
        write(v.items[k], out);
      }
      out += ']';
      return;
    case JsonValue::Kind::Object:
      out += '{';
      for (std::size_t k = 0; k < v.members.size(); ++k) {
        if (k > 0) out += ',';
        out += json_string(v.members[k].first);
        out += ':';
        write(v.members[k].second, out);
      }
      out += '}';
      return;
  }
}

}  // namespace

std::string write_json(const JsonValue& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace qm::tools
