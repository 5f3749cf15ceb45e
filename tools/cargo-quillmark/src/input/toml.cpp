/*
 * Checks a text against TOML's grammar in one pass and flattens it into table names and key
 * entries. Reader moves one offset through the text: read_document takes a line at a time and
 * hands it to `header` or `key_value`, which descend into the methods for keys, strings, arrays
 * and numbers. Beside the output it grows a tree of Node, whose use is to find keys and tables
 * defined twice. The first fault ends the read: the method that meets it stores it through `fail`,
 * and its callers pass the false result up.
 */
#include "toml.hpp"

#include <map>
#include <memory>
#include <utility>

#include "syntax/utf8.hpp"

namespace qm::tools {

namespace {

constexpr const char* kTooDeep = "cannot recurse further; max recursion depth met";
constexpr const char* kUnquoted = "string values must be quoted, expected literal string";
constexpr const char* kEndOfLine = "unexpected key or value, expected newline, `#`";
constexpr const char* kEscapes =
    "missing escaped value, expected `b`, `e`, `f`, `n`, `r`, `\\`, `\"`, `x`, `u`, `U`";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_bare_key(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}
// A control character that no string or comment may hold; a tab may.
bool is_forbidden_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// The one encoder the core writes text with, into the reader's strings.
void append_utf8(char32_t c, std::string& out) {
  qm::Str encoded;
  qm::append_utf8(c, encoded);
  out.append(encoded.data(), encoded.size());
}

// What a key names, so that no key is defined twice: a value, a table (by
// its header, by dotted keys, or on the way to another table's header), an
// inline table (closed once written) or an array of tables.
struct Node {
  // Value stands for anything that takes no further keys, including an array written as `a =
  // [...]`; Array is what `[[a]]` makes.
  enum class Kind : unsigned char { Value, Table, Array };
  explicit Node(Kind k) : kind(k) {}
  Kind kind;
  // Set by the table's own `[a]` header, so that a second `[a]` is a fault. A table made on the
  // way to `[a.b]` has no flag set, and `[a]` may still follow it.
  bool by_header = false;
  // Set when `a.b = 1` makes `a`. More dotted keys may extend it, but a header may not define it
  // again.
  bool by_dotted_keys = false;
  // Set once an inline table has been read; no header or dotted key may add to it afterwards.
  bool closed = false;
  std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
  // Held by pointer, so that the table being filled keeps its address while the array grows.
  std::vector<std::unique_ptr<Node>> elements;  // an array's tables
};

// `text` is the key with quotes and escapes resolved; `begin` and `end` span it as written, quotes
// included, so their distance may differ from the length of `text`.
struct KeyPart {
  std::string text;
  std::size_t begin;
  std::size_t end;
};

// Serves a single read, since `document` moves the result out. A parsing method starts with `at_`
// on the first character of its construct and leaves it just past the last one. Its false result
// means that `error_` is set, whereas for skip_newline and closes false just means that there was
// nothing to take.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<TomlDocument> document(TomlError& error) {
    if (!read_document()) {
      error = error_;
      return std::nullopt;
    }
    return std::move(doc_);
  }

 private:
  bool done() const { return at_ >= text_.size(); }
  // Gives NUL past the end, so that scans for a class of characters stop there without a bounds
  // check. A NUL in the text looks the same, so loops that must take any character ask `done`
  // instead.
  char peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

  // Returns false so that a caller can record a fault and give up in one statement. Offsets are
  // bytes from the start of the text, and `end` is exclusive.
  bool fail(std::size_t begin, std::size_t end, std::string message) {
    error_ = TomlError{begin, end, std::move(message)};
    return false;
  }
  bool fail(std::size_t at, std::string message) { return fail(at, at, std::move(message)); }

  void skip_spaces() {
    while (peek() == ' ' || peek() == '\t') ++at_;
  }
  // A lone carriage return is no line break; it is left in place for the caller to reject.
  bool skip_newline() {
    if (peek() == '\n') {
      ++at_;
      return true;
    }
    if (peek() == '\r' && peek(1) == '\n') {
      at_ += 2;
      return true;
    }
    return false;
  }
  // A `#` comment up to the line's end, whose characters must be printable.
  bool comment() {
    // Stops in front of the line break, which end_of_line or skip_blank then takes.
    while (!done() && !at_newline()) {
      if (is_forbidden_control(static_cast<unsigned char>(text_[at_]))) {
        return fail(at_, "invalid comment character, expected printable characters");
      }
      ++at_;
    }
    return true;
  }
  // Spaces, comments and line breaks, as between the values of an array.
  bool skip_blank() {
    for (;;) {
      skip_spaces();
      if (peek() == '#') {
        if (!comment()) return false;
      } else if (!skip_newline()) {
        return true;
      }
    }
  }
  // What may follow a line's last key, value or header.
  bool end_of_line() {
    skip_spaces();
    if (peek() == '#' && !comment()) return false;
    // The end of the text closes a line too, so the last one needs no line break.
    if (done() || skip_newline()) return true;
    return fail(at_, kEndOfLine);
  }

  bool read_document() {
    // The byte order mark is stepped over but not cut off, so offsets still count it.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    // An offset at or past the text's size means that there is no invalid byte.
    const std::size_t invalid = qm::first_invalid_utf8(qm::StrView(text_));
    // Keys before the first header go to the root, under an empty table name. `header` later moves
    // both variables on to the table it opens.
    Node* table = &root_;
    std::string table_name;
    while (!done()) {
      skip_spaces();
      if (skip_newline()) continue;
      if (peek() == '#') {
        if (!comment()) return false;
      } else if (peek() == '[') {
        if (!header(table, table_name)) return false;
      } else if (!done()) {
        if (!key_value(*table, table_name, "", 0)) return false;
      }
      if (!end_of_line()) return false;
      // A fault before the first byte that is not UTF-8 is the one to tell.
      if (at_ > invalid) return fail(invalid, "invalid UTF-8");
    }
    if (invalid < text_.size()) return fail(invalid, "invalid UTF-8");
    return true;
  }

  // One key of a dotted key: bare, or a basic or literal string.
  bool simple_key(KeyPart& out) {
    out.begin = at_;
    out.text.clear();
    if (peek() == '"' || peek() == '\'') {
      // Two quotes alone are an empty key, which is allowed: `"" = 1` passes here, while `"""a"""
      // = 1` does not.
      if (peek(1) == peek() && peek(2) == peek()) {
        return fail(at_, "multiline strings are not allowed for key");
      }
      if (!(peek() == '"' ? basic_string(out.text) : literal_string(out.text))) return false;
    } else {
      while (is_bare_key(peek())) out.text += text_[at_++];
      // Reached for `= 1` and for the gap in `a..b`.
      if (out.text.empty()) {
        return fail(at_, "unquoted keys cannot be empty, expected letters, numbers, `-`, `_`");
      }
    }
    out.end = at_;
    return true;
  }

  // Reads `a . "b.c"` as the two parts `a` and `b.c`. It stops after the spaces that follow the
  // key, so callers can test for `=` or `]` at once.
  bool key(std::vector<KeyPart>& parts) {
    parts.clear();
    for (;;) {
      KeyPart part;
      if (!simple_key(part)) return false;
      parts.push_back(std::move(part));
      skip_spaces();
      if (peek() != '.') return true;
      ++at_;
      skip_spaces();
    }
  }

  // The name for the output only. `a."b.c"` and `a.b.c` both give `a.b.c`, which is why duplicates
  // are sought in the tree, part by part.
  static std::string joined(const std::vector<KeyPart>& parts) {
    std::string out;
    for (const KeyPart& p : parts) {
      if (!out.empty()) out += '.';
      out += p.text;
    }
    return out;
  }

  bool duplicate(std::size_t begin, std::size_t end) { return fail(begin, end, "duplicate key"); }

  // `[a.b]` or `[[a.b]]`: the table that the lines after it fill.
  bool header(Node*& table, std::string& table_name) {
    ++at_;
    // The second bracket must follow at once: in `[ [a]]` it is read as the start of a key and
    // fails.
    const bool array = peek() == '[';
    if (array) ++at_;
    skip_spaces();
    std::vector<KeyPart> parts;
    if (!key(parts)) return false;
    if (peek() != ']') return fail(at_, "unclosed table, expected `]`");
    if (array && peek(1) != ']') return fail(at_ + 1, "unclosed array table, expected `]`");
    at_ += array ? 2 : 1;
    Node* node = &root_;
    // Walks to the table that holds the last part, making the tables that are missing on the way.
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      std::unique_ptr<Node>& child = node->children[parts[k].text];
      if (!child) child = std::make_unique<Node>(Node::Kind::Table);
      if (child->kind == Node::Kind::Array) {
        // A path through an array of tables means its latest element: after two `[[bin]]`,
        // `[bin.x]` belongs to the second. There is one, because an Array node gets its first
        // element as soon as it is made.
        node = child->elements.back().get();
      } else if (child->kind == Node::Kind::Table && !child->closed) {
        node = child.get();
      } else {
        return duplicate(parts.back().begin, parts.back().end);
      }
    }
    std::unique_ptr<Node>& last = node->children[parts.back().text];
    if (array) {
      if (!last) last = std::make_unique<Node>(Node::Kind::Array);
      if (last->kind != Node::Kind::Array) return duplicate(parts.back().begin, parts.back().end);
      last->elements.push_back(std::make_unique<Node>(Node::Kind::Table));
      table = last->elements.back().get();
    } else {
      if (!last) last = std::make_unique<Node>(Node::Kind::Table);
      // A table that exists without any of these marks was made on the way to a deeper header, and
      // this header may now define it.
      if (last->kind != Node::Kind::Table || last->by_header || last->by_dotted_keys ||
          last->closed) {
        return duplicate(parts.back().begin, parts.back().end);
      }
      last->by_header = true;
      table = last.get();
    }
    table_name = joined(parts);
    // An array of tables adds its name once for each `[[...]]`, so names can repeat here, and the
    // entries of its elements share one table name.
    doc_.tables.push_back(table_name);
    return true;
  }

  // `key = value` in `table`; `prefix` is the key of the inline tables
  // around it, `depth` how many arrays and inline tables hold it.
  bool key_value(Node& table, const std::string& table_name, const std::string& prefix,
                 std::size_t depth) {
    std::vector<KeyPart> parts;
    if (!key(parts)) return false;
    if (peek() != '=') return fail(at_, "key with no value, expected `=`");
    ++at_;
    skip_spaces();
    Node* node = &table;
    // Makes or enters the tables that the leading parts name: for `a.b.c = 1` these are `a` and
    // `b` within it.
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      std::unique_ptr<Node>& child = node->children[parts[k].text];
      if (!child) {
        child = std::make_unique<Node>(Node::Kind::Table);
        child->by_dotted_keys = true;
      }
      // Dotted keys extend only the tables that dotted keys made.
      if (child->kind != Node::Kind::Table || child->closed || !child->by_dotted_keys) {
        return duplicate(parts.front().begin, parts.back().end);
      }
      node = child.get();
    }
    std::unique_ptr<Node>& last = node->children[parts.back().text];
    // Whatever stands here already is a conflict: `a = 2` fails after `a = 1` and also after `a.b
    // = 1`.
    if (last) return duplicate(parts.front().begin, parts.back().end);
    const std::string key = prefix + joined(parts);
    if (peek() == '{') {
      // An inline table gets no entry of its own. In `dep = { version = "1", path = "x" }` the
      // keys come out as `dep.version` and `dep.path`, and an empty table leaves no entry.
      last = std::make_unique<Node>(Node::Kind::Table);
      if (!inline_table(*last, table_name, key, depth)) return false;
      last->closed = true;
      return true;
    }
    last = std::make_unique<Node>(Node::Kind::Value);
    // A scalar leaves one value in the entry, an array those of its own scalars, and an empty
    // array none.
    TomlEntry entry{table_name, key, {}};
    if (!value(depth, &entry.values)) return false;
    doc_.entries.push_back(std::move(entry));
    return true;
  }

  bool inline_table(Node& node, const std::string& table_name, const std::string& key,
                    std::size_t depth) {
    // The outermost bracket has depth 0, so exactly kTomlDepthLimit levels are accepted. The check
    // bounds the recursion, which would otherwise grow with the input.
    if (depth >= kTomlDepthLimit) return fail(at_, at_ + 1, kTooDeep);
    ++at_;
    for (;;) {
      if (!skip_blank()) return false;
      // Tested at the head of the loop, so that both `{}` and a comma before the closing brace are
      // accepted.
      if (peek() == '}') break;
      if (!key_value(node, table_name, key + ".", depth + 1)) return false;
      // A missing comma or brace is reported right behind the value, not after the blanks and
      // comments that follow it.
      const std::size_t after = at_;
      if (!skip_blank()) return false;
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == '}') break;
      return fail(after, "unclosed inline table, expected `}`");
    }
    ++at_;
    return true;
  }

  // A value; its strings go to `strings` when given.
  bool value(std::size_t depth, std::vector<std::string>* strings) {
    const char c = peek();
    std::string text;
    if (c == '"' || c == '\'') {
      // Two quotes with no third are an empty string, not the start of a multi-line one.
      const bool triple = peek(1) == c && peek(2) == c;
      bool ok = c == '"' ? (triple ? multiline_basic_string(text) : basic_string(text))
                         : (triple ? multiline_literal_string(text) : literal_string(text));
      if (!ok) return false;
    } else if (c == '[') {
      return array(depth, strings);
    } else if (c == '{') {
      // key_value handles a `{` itself, so this branch serves arrays. A fresh node for each table
      // lets `[{ a = 1 }, { a = 2 }]` repeat a key without a conflict.
      Node scratch(Node::Kind::Table);
      // An inline table inside an array: its keys are checked, not kept.
      const std::size_t entries = doc_.entries.size();
      if (!inline_table(scratch, "", "", depth)) return false;
      doc_.entries.resize(entries);
      return true;
    } else if (c == 't' || c == 'f') {
      // Takes the whole word first, so the fault for `truth` covers the word and not just the
      // letter that differs.
      const std::size_t begin = at_;
      while (is_bare_key(peek())) ++at_;
      text = std::string(text_.substr(begin, at_ - begin));
      if (text != "true" && text != "false") {
        return fail(
            begin, at_,
            c == 't' ? "invalid boolean, expected `true`" : "invalid boolean, expected `false`");
      }
    } else if (is_digit(c) || c == '+' || c == '-' || c == 'i' || c == 'n') {
      // `i` and `n` may start `inf` and `nan`. The value is kept as written, so `1_000` stays
      // `1_000`.
      const std::size_t begin = at_;
      if (!number_or_date()) return false;
      text = std::string(text_.substr(begin, at_ - begin));
    } else {
      // The word is scanned just to mark it: the fault for `edition = stable` spans `stable`.
      const std::size_t begin = at_;
      while (is_bare_key(peek()) || peek() == '.') ++at_;
      return fail(begin, at_, kUnquoted);
    }
    if (strings != nullptr) strings->push_back(std::move(text));
    return true;
  }

  bool array(std::size_t depth, std::vector<std::string>* strings) {
    if (depth >= kTomlDepthLimit) return fail(at_, at_ + 1, kTooDeep);
    ++at_;
    for (;;) {
      if (!skip_blank()) return false;
      if (peek() == ']') break;
      // Catches `[,]` and `[1,,2]`; a single comma before the closing bracket is accepted.
      if (peek() == ',') return fail(at_, "extra comma in array, expected value");
      // Only an array's own scalars are kept; nested ones are checked.
      const bool scalar = peek() != '[' && peek() != '{';
      if (!value(depth + 1, scalar ? strings : nullptr)) return false;
      const std::size_t after = at_;
      if (!skip_blank()) return false;
      if (peek() == ',') {
        ++at_;
        continue;
      }
      if (peek() == ']') break;
      return fail(after, "unclosed array, expected `]`");
    }
    ++at_;
    return true;
  }

  // `\` and what follows it in a basic string.
  bool escape(std::string& out) {
    // Steps over the backslash, so an unknown escape is reported at the character after it.
    ++at_;
    const char c = peek();
    // Stays 0 for the escapes that are complete after one letter, and is otherwise the exact
    // number of hexadecimal digits to read.
    std::size_t digits = 0;
    switch (c) {
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      case 'e':
        out += '\x1B';
        break;
      case '"':
      case '\\':
        out += c;
        break;
      case 'x':
        digits = 2;
        break;
      case 'u':
        digits = 4;
        break;
      case 'U':
        digits = 8;
        break;
      default:
        return fail(at_, kEscapes);
    }
    ++at_;
    if (digits == 0) return true;
    const std::size_t begin = at_;
    char32_t code = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      const char h = peek();
      if (!is_hex(h)) {
        return fail(at_, c == 'x' ? "too few hexadecimal digits, expected hexadecimal value"
                                  : "too few unicode value digits, expected unicode "
                                    "hexadecimal value");
      }
      const char32_t v = is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10;
      code = code * 16 + v;
      ++at_;
    }
    // Surrogates and numbers past the last code point have no UTF-8 form, so they must not reach
    // append_utf8.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return fail(begin, at_, "invalid unicode value, expected unicode scalar value");
    }
    append_utf8(code, out);
    return true;
  }

  bool basic_string(std::string& out) {
    ++at_;
    for (;;) {
      // A line break ends the string early, so a forgotten quote is reported on its own line.
      if (done() || at_newline()) return fail(at_, "invalid basic string, expected `\"`");
      const char c = text_[at_];
      if (c == '"') break;
      if (c == '\\') {
        if (!escape(out)) return false;
        continue;
      }
      if (is_forbidden_control(static_cast<unsigned char>(c))) {
        return fail(at_,
                    "invalid basic string, expected non-double-quote visible characters, `\\`");
      }
      out += c;
      ++at_;
    }
    ++at_;
    return true;
  }

  // A backslash has no meaning here and is copied like any other character.
  bool literal_string(std::string& out) {
    ++at_;
    for (;;) {
      if (done() || at_newline()) return fail(at_, "invalid literal string, expected `'`");
      const char c = text_[at_];
      if (c == '\'') break;
      if (is_forbidden_control(static_cast<unsigned char>(c))) {
        return fail(at_, "invalid literal string, expected non-single-quote visible characters");
      }
      out += c;
      ++at_;
    }
    ++at_;
    return true;
  }

  // The closing run of a multi-line string: up to two quotes of its text
  // and then the three of the delimiter.
  bool closes(char quote, std::string& out) {
    // With fewer than three quotes nothing is taken, and the caller's loop copies the quote as
    // text.
    if (!(peek() == quote && peek(1) == quote && peek(2) == quote)) return false;
    std::size_t run = 3;
    while (run < 5 && peek(run) == quote) ++run;
    // Four quotes in a row end the string with one quote of text, five with two. A sixth is left
    // over and fails as something after the value.
    out.append(run - 3, quote);
    at_ += run;
    return true;
  }

  bool multiline_basic_string(std::string& out) {
    at_ += 3;
    // A line break right behind the opening quotes is not part of the string.
    skip_newline();
    for (;;) {
      if (done()) return fail(at_, "invalid multiline basic string, expected `\"\"\"`");
      if (closes('"', out)) return true;
      if (skip_newline()) {
        // A line break enters the string as LF, also where the text has CR LF.
        out += '\n';
        continue;
      }
      const char c = text_[at_];
      if (c == '\\') {
        // A backslash that ends a line takes the line break and the blanks
        // after it.
        std::size_t k = at_ + 1;
        while (k < text_.size() && (text_[k] == ' ' || text_[k] == '\t')) ++k;
        if (k < text_.size() && (text_[k] == '\n' || text_.substr(k, 2) == "\r\n")) {
          // Continues at the line break; the loop then eats any mix of breaks and blanks up to the
          // next visible character, so blank lines go too.
          at_ = k;
          while (skip_newline() || peek() == ' ' || peek() == '\t') {
            if (peek() == ' ' || peek() == '\t') ++at_;
          }
          continue;
        }
        // A backslash before blanks that no line break follows also comes here, and fails at the
        // first blank.
        if (!escape(out)) return false;
        continue;
      }
      if (is_forbidden_control(static_cast<unsigned char>(c))) {
        return fail(at_,
                    "invalid multiline basic string, expected non-double-quote visible "
                    "characters, `\\`");
      }
      out += c;
      ++at_;
    }
  }

  bool multiline_literal_string(std::string& out) {
    at_ += 3;
    skip_newline();
    for (;;) {
      // Line breaks belong to the string, so without closing quotes the fault is at the end of the
      // text.
      if (done()) return fail(at_, "invalid multiline literal string, expected `'''`");
      if (closes('\'', out)) return true;
      if (skip_newline()) {
        out += '\n';
        continue;
      }
      const char c = text_[at_];
      if (is_forbidden_control(static_cast<unsigned char>(c))) {
        return fail(at_,
                    "invalid multiline literal string, expected non-single-quote visible "
                    "characters");
      }
      out += c;
      ++at_;
    }
  }

  // Digits with `_` only between two of them; false (with the fault set)
  // when there are none or an `_` stands elsewhere.
  bool digits(bool (*is_digit_of_base)(char), const char* what) {
    // The base comes in as a test for one character, so the rule for `_` is the same in all of
    // them. `1_000` passes; `1__0` and `1_` fail at the first `_`.
    const std::size_t begin = at_;
    if (!is_digit_of_base(peek())) {
      if (peek() == '_') return fail(at_, "`_` may only go between digits");
      return fail(at_, what);
    }
    while (is_digit_of_base(peek()) || peek() == '_') {
      if (peek() == '_' &&
          !(at_ > begin && is_digit_of_base(text_[at_ - 1]) && is_digit_of_base(peek(1)))) {
        return fail(at_, "`_` may only go between digits");
      }
      ++at_;
    }
    return true;
  }

  bool two_digits(unsigned& out, unsigned min, unsigned max, const char* what) {
    if (!is_digit(peek()) || !is_digit(peek(1))) return fail(at_, what);
    out = static_cast<unsigned>((peek() - '0') * 10 + (peek(1) - '0'));
    // A number out of range is marked with both digits, while a missing digit is marked as a
    // point. `at_` moves on success alone.
    if (out < min || out > max) return fail(at_, at_ + 2, what);
    at_ += 2;
    return true;
  }

  // `HH:MM`, `HH:MM:SS` or with a fraction of a second.
  bool time() {
    unsigned h = 0;
    unsigned m = 0;
    unsigned s = 0;
    if (!two_digits(h, 0, 23, "invalid time, expected hour")) return false;
    if (peek() != ':') return fail(at_, "invalid time, expected `:`");
    ++at_;
    if (!two_digits(m, 0, 59, "invalid time, expected minute")) return false;
    // The seconds may be left out, so `07:32` is complete here.
    if (peek() != ':') return true;
    ++at_;
    // 60 admits a leap second.
    if (!two_digits(s, 0, 60, "invalid time, expected second")) return false;
    if (peek() == '.') {
      ++at_;
      if (!is_digit(peek())) return fail(at_, "invalid time, expected digits");
      while (is_digit(peek())) ++at_;
    }
    return true;
  }

  bool date_time() {
    // number_or_date has already checked these five characters, so they are skipped without a
    // test.
    at_ += 5;  // the year and its '-'
    unsigned month = 0;
    unsigned day = 0;
    if (!two_digits(month, 1, 12, "invalid date, expected month between 01 and 12")) return false;
    if (peek() != '-') return fail(at_, "invalid date, expected `-`");
    ++at_;
    static const unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The index is in range because two_digits has held `month` to 1 through 12.
    if (!two_digits(day, 1, kDays[month - 1], "invalid date, expected day")) return false;
    // The time after `T`, or after one space when a digit follows it.
    if (peek() == 'T' || peek() == 't' || (peek() == ' ' && is_digit(peek(1)))) {
      ++at_;
      if (!time()) return false;
      // The offset is optional; without one the value is a local date and time.
      if (peek() == 'Z' || peek() == 'z') {
        ++at_;
      } else if (peek() == '+' || peek() == '-') {
        ++at_;
        unsigned oh = 0;
        unsigned om = 0;
        if (!two_digits(oh, 0, 23, "invalid offset, expected hour")) return false;
        if (peek() != ':') return fail(at_, "invalid offset, expected `:`");
        ++at_;
        if (!two_digits(om, 0, 59, "invalid offset, expected minute")) return false;
      }
    }
    return true;
  }

  static bool decimal(char c) { return is_digit(c); }
  static bool hexadecimal(char c) { return is_hex(c); }
  static bool octal(char c) { return c >= '0' && c <= '7'; }
  static bool binary(char c) { return c == '0' || c == '1'; }

  bool number_or_date() {
    const std::size_t begin = at_;
    // Dates and times must be told apart before numbers: read as an integer, `07:32` would fail
    // for its leading zero, and `1979-05-27` would stop after `1979`.
    if (is_digit(peek()) && is_digit(peek(1)) && is_digit(peek(2)) && is_digit(peek(3)) &&
        peek(4) == '-') {
      return date_time();
    }
    if (is_digit(peek()) && is_digit(peek(1)) && peek(2) == ':') return time();
    const bool sign = peek() == '+' || peek() == '-';
    if (sign) ++at_;
    // What follows is not looked at here: in `infx` the caller finds the `x` where the value
    // should have ended.
    if (text_.substr(at_, 3) == "inf" || text_.substr(at_, 3) == "nan") {
      at_ += 3;
      return true;
    }
    // A sign rules out these prefixes: `+0x10` is read as `+0`, and the `x10` left over fails in
    // the caller.
    if (!sign && peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
      const char base = peek(1);
      at_ += 2;
      return digits(base == 'x'   ? hexadecimal
                    : base == 'o' ? octal
                                  : binary,
                    "invalid integer, expected digits");
    }
    const std::size_t integer = at_;
    // Without a sign, `value` comes here for a digit, `i` or `n`. A word such as `nightly`
    // therefore fails at its first letter, and the message asks for quotes rather than digits.
    if (!digits(decimal, sign ? "invalid integer, expected digits" : kUnquoted)) return false;
    // `0` and `0.5` pass, as one digit stands before the point; `012` fails.
    if (text_[integer] == '0' && at_ > integer + 1) {
      return fail(integer, "unexpected leading zero, expected nothing");
    }
    bool is_float = false;
    if (peek() == '.') {
      ++at_;
      if (!digits(decimal, "invalid fraction, expected digits")) return false;
      is_float = true;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits(decimal, "invalid exponent, expected digits")) return false;
      is_float = true;
    }
    // The range applies to integers alone, so `1e400` is accepted as text.
    if (!is_float && !fits_i64(text_.substr(begin, at_ - begin))) {
      return fail(begin, at_, "integer number too large to fit in i64");
    }
    return true;
  }

  // Expects an optional sign and then at least one decimal digit, as `digits` has checked; `_` is
  // skipped.
  static bool fits_i64(std::string_view text) {
    const bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
    unsigned long long v = 0;
    // The negative range reaches one further: -9223372036854775808 fits, while the same digits
    // without the sign do not.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (char c : text) {
      if (c == '_') continue;
      const unsigned d = static_cast<unsigned>(c - '0');
      // Tests v * 10 + d > limit without computing it, since the product could overflow. For the
      // last digit of 9223372036854775808, v is 922337203685477580 and (limit - 8) / 10 is
      // 922337203685477579, so it is refused.
      if (v > (limit - d) / 10) return false;
      v = v * 10 + d;
    }
    return true;
  }

  // A view, so the caller's text must outlive the Reader.
  std::string_view text_;
  // The next byte to read.
  std::size_t at_ = 0;
  Node root_{Node::Kind::Table};
  TomlDocument doc_;
  TomlError error_;
};

}  // namespace

// `error` is written on failure alone, and the entries read before a fault are dropped with the
// Reader, so a caller gets a whole document or none.
std::optional<TomlDocument> read_toml(std::string_view text, TomlError& error) {
  return Reader(text).document(error);
}

}  // namespace qm::tools
