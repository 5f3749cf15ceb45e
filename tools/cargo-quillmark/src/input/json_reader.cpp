/*
 * Reads JSON text into a tree of JsonValue by recursive descent, and holds the lookups and
 * builders for such trees. One cursor runs through the text: `value` picks a reader by the next
 * byte, and `array` and `object` call `value` again for what they hold. Each reader leaves the
 * cursor just past what it took, and a false return unwinds the whole parse with the message
 * stored on the way. Numbers stay as text until `index` converts them.
 */
#include "json_reader.hpp"

#include "syntax/utf8.hpp"

namespace qm::tools {

namespace json_reading {
namespace {

// The one encoder the core writes text with, into the reader's strings.
void append_utf8(std::string& out, char32_t code) {
  qm::Str encoded;
  qm::append_utf8(code, encoded);
  out.append(encoded.data(), encoded.size());
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Only white space may follow the one value. On failure the partly filled tree is dropped, and
  // `error`, which may be null, gets the message with the byte the cursor has reached.
  std::optional<JsonValue> document(std::string* error) {
    JsonValue v;
    bool ok = value(v, 0);
    skip_space();
    if (ok && pos_ != text_.size()) ok = fail("unexpected text after the value");
    if (ok) return v;
    if (error != nullptr) *error = error_ + " at byte " + std::to_string(pos_);
    return std::nullopt;
  }

 private:
  // Returns false so that a caller can record the message and give up in one statement; the first
  // message recorded is the one kept.
  bool fail(const char* what) {
    if (error_.empty()) error_ = what;
    return false;
  }

  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return fail("expected a value");
    pos_ += word.size();
    return true;
  }

  bool value(JsonValue& out, std::size_t depth) {
    // Bounds the recursion, so that deeply nested input ends in an error rather than exhausting
    // the stack. The outermost value has depth 0.
    if (depth > kMaxJsonDepth) return fail("nested too deeply");
    skip_space();
    if (pos_ >= text_.size()) return fail("expected a value");
    switch (text_[pos_]) {
      case '{':
        return object(out, depth);
      case '[':
        return array(out, depth);
      case '"':
        out.kind = JsonValue::Kind::String;
        return string(out.text);
      case 't':
        out.kind = JsonValue::Kind::Bool;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.kind = JsonValue::Kind::Bool;
        return literal("false");
      case 'n':
        // Sets no kind: `out` is freshly constructed at each call, and a null keeps the kind it
        // got there.
        return literal("null");
      default:
        return number(out);
    }
  }

  bool digits() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start || fail("expected a digit");
  }

  bool number(JsonValue& out) {
    std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') {
      return fail("expected a value");
    }
    // A leading zero stands alone: `01` reads as 0, and the 1 left over fails in `document` as
    // unexpected text at byte 1.
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      digits();
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    out.kind = JsonValue::Kind::Number;
    // Kept as spelled, so no precision is lost and no range is imposed here.
    out.text = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  bool hex4(unsigned long& out) {
    // The cursor never passes the end, so the subtraction cannot wrap.
    if (text_.size() - pos_ < 4) return fail("expected four hex digits");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text_[pos_++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return fail("expected four hex digits");
      out = out * 16 + static_cast<unsigned long>(d);
    }
    return true;
  }

  bool escape(std::string& out) {
    if (pos_ >= text_.size()) return fail("unterminated string");
    char c = text_[pos_++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return fail("unknown escape");
    }
    unsigned long code = 0;
    if (!hex4(code)) return false;
    if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
      std::size_t back = pos_;
      pos_ += 2;
      unsigned long low = 0;
      if (!hex4(low)) return false;
      if (low >= 0xDC00 && low < 0xE000) {
        append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
        return true;
      }
      pos_ = back;
    }
    // A surrogate without its other half stands for no character.
    append_utf8(out, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
    return true;
  }

  // Expects the cursor on the opening quote, which the callers have checked. Bytes from 0x80 up
  // are copied as they are, with no check that they form UTF-8.
  bool string(std::string& out) {
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) return fail("unterminated string");
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and be
      // refused as controls.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      ++pos_;
      if (c == '\\') {
        if (!escape(out)) return false;
      } else {
        out += c;
      }
    }
  }

  bool array(JsonValue& out, std::size_t depth) {
    out.kind = JsonValue::Kind::Array;
    ++pos_;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      // The element is added first and filled in place. After a comma another value must follow,
      // so `[1,]` fails on the `]` with "expected a value".
      out.items.emplace_back();
      if (!value(out.items.back(), depth + 1)) return false;
      skip_space();
      if (pos_ >= text_.size()) return fail("unterminated array");
      char c = text_[pos_++];
      if (c == ']') return true;
      if (c != ',') return fail("expected `,` or `]`");
    }
  }

  bool object(JsonValue& out, std::size_t depth) {
    out.kind = JsonValue::Kind::Object;
    ++pos_;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != '"') return fail("expected a key");
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected `:`");
      ++pos_;
      // A repeated key is kept as a further member, in source order; `find` returns the first.
      out.members.emplace_back(std::move(key), JsonValue());
      if (!value(out.members.back().second, depth + 1)) return false;
      skip_space();
      if (pos_ >= text_.size()) return fail("unterminated object");
      char c = text_[pos_++];
      if (c == '}') return true;
      if (c != ',') return fail("expected `,` or `}`");
    }
  }

  std::string_view text_;
  // The next unread byte, at most text_.size(); `substr` and the length check in `hex4` rely on
  // that.
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace
}  // namespace json_reading

const JsonValue* JsonValue::find(std::string_view key) const {
  // A value of another kind answers like an object without the key, so lookups need no kind check
  // first.
  if (kind != Kind::Object) return nullptr;
  for (const auto& m : members) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

JsonValue* JsonValue::find(std::string_view key) {
  // Casting const away is sound because this overload is only called on a non-const object.
  return const_cast<JsonValue*>(static_cast<const JsonValue*>(this)->find(key));
}

std::size_t JsonValue::index(std::size_t fallback) const {
  // Eighteen digits always fit in 64 bits, so the sum below needs no overflow check there. A sign,
  // fraction or exponent gives the fallback, even for `1.0` or `1e3`.
  if (kind != Kind::Number || text.empty() || text.size() > 18) return fallback;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

JsonValue JsonValue::string(std::string value) {
  JsonValue v;
  v.kind = Kind::String;
  v.text = std::move(value);
  return v;
}

JsonValue JsonValue::flag(bool value) {
  JsonValue v;
  v.kind = Kind::Bool;
  v.boolean = value;
  return v;
}

JsonValue JsonValue::object() {
  JsonValue v;
  v.kind = Kind::Object;
  return v;
}

JsonValue JsonValue::array() {
  JsonValue v;
  v.kind = Kind::Array;
  return v;
}

// Neither the kind nor an existing key is checked; start from `object()`. The reference returned
// lets calls be chained.
JsonValue& JsonValue::add(std::string key, JsonValue value) {
  members.emplace_back(std::move(key), std::move(value));
  return *this;
}

JsonValue& JsonValue::push(JsonValue item) {
  items.push_back(std::move(item));
  return *this;
}

// Stores decimal text, the same form the reader produces, so `index` handles both alike.
JsonValue JsonValue::number(std::size_t value) {
  JsonValue v;
  v.kind = Kind::Number;
  v.text = std::to_string(value);
  return v;
}

std::optional<JsonValue> read_json(std::string_view text, std::string* error) {
  return json_reading::Reader(text).document(error);
}

}  // namespace qm::tools
