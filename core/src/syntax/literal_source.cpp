
#include "literal.hpp"
#include "str.hpp"

namespace qm {

Str string_literal_source(StrView value) {
  Str out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          append_hex(c, out);
          out.push_back('}');
        } else {
          // Bytes of multi-byte UTF-8 sequences pass through whole.
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace qm
