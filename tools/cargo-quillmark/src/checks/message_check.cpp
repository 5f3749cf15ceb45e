#include "message_check.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "attr.hpp"
#include "field_fix.hpp"
#include "fmt.hpp"
#include "format_string.hpp"
#include "keywords.hpp"
#include "near_name.hpp"
#include "syntax/utf8.hpp"
#include "syntax/xid.hpp"

namespace qm::tools {

namespace message_checking {
namespace {

// An identifier as written: a raw one keeps its `r#`, whichever way the
// token holds it.
std::string written_ident(qm::StrView text, bool raw) {
  bool prefixed = text.size() > 2 && text[0] == 'r' && text[1] == '#';
  return (raw && !prefixed ? "r#" : "") + std::string(text);
}

// An identifier without the `r#` that may spell it: the compiler takes
// `r#name` and `name` for the same identifier.
std::string_view bare(std::string_view name) {
  if (name.size() > 2 && name[0] == 'r' && name[1] == '#') name.remove_prefix(2);
  return name;
}

// The type or variant whose fields a message reads.
struct Subject {
  std::string name;  // `Person`, or `Failure::NotFound`
  qm::Fields::Kind kind = qm::Fields::Kind::Unit;
  std::size_t count = 0;           // fields of either kind
  std::vector<std::string> names;  // named fields, as written
};

Subject subject_of(const qm::TokenBuffer& input, std::string name, const qm::Fields& fields) {
  Subject s;
  s.name = std::move(name);
  s.kind = fields.kind;
  s.count = fields.fields.size();
  for (const qm::Field& f : fields.fields) {
    if (f.ident == qm::kNoIndex) continue;
    s.names.push_back(
        written_ident(input.text_of(f.ident), input.tokens[f.ident].flag == qm::kRawIdent));
  }
  return s;
}

// Whether the position written as `digits` is below `count`, however many
// digits it has.
bool position_below(std::string_view digits, std::size_t count) {
  std::size_t z = digits.find_first_not_of('0');
  std::string_view plain = z == std::string_view::npos ? "0" : digits.substr(z);
  std::string limit = std::to_string(count);
  return plain.size() != limit.size() ? plain.size() < limit.size() : plain < limit;
}

// The derive binds unnamed fields as `_0`, `_1`, ..., which a message may
// name as well.
bool is_binding_of(const Subject& s, std::string_view name) {
  if (s.kind != qm::Fields::Kind::Unnamed || name.size() < 2 || name[0] != '_') return false;
  std::string_view digits = name.substr(1);
  bool decimal =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return decimal && (digits == "0" || digits[0] != '0') && position_below(digits, s.count);
}

// Whether a name holds a mark that combines with the character before it
// (a character that may continue a name but not start one, beyond ASCII).
// The compiler composes a derive's names before it resolves them, so such a
// name may read a field spelt in composed form: the compiler decides it.
bool may_compose(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const qm::Char c = qm::char_at(name, i);
    if (c.code >= 0x80 && c.code != qm::kEof && qm::is_xid_continue(c.code) &&
        !qm::is_xid_start(c.code)) {
      return true;
    }
    i += c.len == 0 ? 1 : c.len;
  }
  return false;
}

bool has_field(const Subject& s, std::string_view name) {
  if (is_binding_of(s, name)) return true;
  if (std::any_of(s.names.begin(), s.names.end(),
                  [&](const std::string& f) { return bare(f) == bare(name); })) {
    return true;
  }
  // Composing never makes a name ASCII, so only a name beyond it can meet a
  // field in another form.
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !ascii &&
         (may_compose(name) || std::any_of(s.names.begin(), s.names.end(),
                                           [](const std::string& f) { return may_compose(f); }));
}

// What a message wrote after a placeholder's `{`, and the field it reads.
struct Argument {
  bool position = false;  // `{0}`, else a name such as `{age}` or `{r#type}`
  std::string written;
  std::size_t begin = 0;  // in message bytes
  std::size_t end = 0;
};

// The expanded message aligned with the one written: for each byte of the
// expanded text (and one past its end), the message byte it came from.
struct Expansion {
  std::string text;
  std::vector<Argument> arguments;
  std::vector<std::size_t> origin;
};

// The derive's own shorthand expansion, lined up with the message, which
// differs from it only by the names taken out after each `{` that opens a
// placeholder. A message that the shorthand leaves as written has no
// arguments.
Expansion expand(const std::string& message) {
  qm::Display record;
  record.format_literal.value = qm::Str(qm::StrView(message.data(), message.size()));
  record.expand_shorthand();
  Expansion out;
  out.text.assign(record.format_literal.value.data(), record.format_literal.value.size());
  const qm::TokenStream& args = record.arguments;
  std::size_t i = 0;
  std::uint32_t k = 0;
  for (std::size_t j = 0; j < out.text.size(); ++j) {
    out.origin.push_back(i);
    if (out.text[j] != '{' || args.empty()) {
      ++i;
      continue;
    }
    if (message[i + 1] == '{') {
      out.origin.push_back(i + 1);
      i += 2;
      ++j;
      continue;
    }
    while (args.tokens[k].kind != qm::TokenKind::Ident) ++k;
    const qm::Token& t = args.tokens[k];
    Argument a;
    a.position = (t.flag & qm::kNumberedArgument) != 0;
    a.written = written_ident(args.text_of(k), t.flag == qm::kRawIdent);
    // A position's argument is its digits after the binding's `_`.
    if (a.position) a.written.erase(0, 1);
    a.begin = i + 1;
    a.end = a.begin + a.written.size();
    out.arguments.push_back(std::move(a));
    i = out.arguments.back().end;
    ++k;
  }
  out.origin.push_back(message.size());
  return out;
}

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The placeholder that `{self.host}` means, `{host}` (with its spec, as in
// `{self.host:?}`), worded as the derive words it, from the message text
// at `at`, just past `self`; `field_end` is set past the field's name.
// Empty when no field name follows a `.` there.
std::string placeholder_without_self(const std::string& text, std::size_t at,
                                     std::size_t& field_end) {
  if (at >= text.size() || text[at] != '.') return "";
  std::size_t begin = at + 1;
  std::size_t end = begin;
  if (begin < text.size() && is_ascii_digit(text[begin])) {
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
  } else {
    qm::StrView rest(text.data() + begin, text.size() - begin);
    end = begin + qm::take_ident(rest).size();
  }
  if (end == begin) return "";
  field_end = end;
  std::string placeholder = "{" + text.substr(begin, end - begin);
  // A spec that reads no further argument.
  std::size_t close = text.find('}', end);
  if (end < text.size() && text[end] == ':' && close != std::string::npos &&
      text.find('{', end) > close) {
    placeholder += text.substr(end, close - end);
  }
  return placeholder + "}";
}

class MessageChecker {
 public:
  MessageChecker(const MappedText& message, const Expansion& expansion,
                 std::vector<Diagnostic>& out)
      : message_(message), exp_(expansion), out_(out) {}

  void run(const ParsedFormat& parsed, const std::vector<Subject>& subjects) {
    // `{self.host}` also leaves a format fault at its `.`: the one mistake
    // is told once, in its own words.
    if (report_self_fields()) return;
    if (parsed.fault) {
      report_fault(*parsed.fault);
      return;
    }
    for (const Placeholder& p : parsed.placeholders) {
      if (!is_format_trait(p.trait)) {
        Diagnostic d =
            at_expanded(p.trait_begin, p.trait_end, "unknown format trait `" + p.trait + "`",
                        "unknown format trait");
        d.notes.push_back(format_traits_note());
        out_.push_back(std::move(d));
      }
    }
    check_positions(parsed);
    check_names(parsed, subjects);
  }

 private:
  bool gave_up() const { return exp_.arguments.empty(); }

  // Each `{self.field}`, as the derive refuses it; whether there was one.
  bool report_self_fields() {
    bool found = false;
    for (const Argument& a : exp_.arguments) {
      if (a.position || a.written != "self") continue;
      std::size_t field_end = 0;
      std::string placeholder = placeholder_without_self(message_.text, a.end, field_end);
      if (placeholder.empty()) continue;
      Diagnostic d;
      d.message = "a message reads fields by name: write `" + placeholder + "`";
      d.primary = message_range(a.begin, field_end, "a field read through `self`");
      std::string field = message_.text.substr(a.end + 1, field_end - a.end - 1);
      d.notes.push_back("help: the placeholder names the field: `" + field + "`");
      d.suggestion = Suggestion{Suggestion::Applicability::MachineApplicable, d.primary.begin,
                                d.primary.end, field, d.notes.size() - 1};
      out_.push_back(std::move(d));
      found = true;
    }
    return found;
  }

  Annotation expanded_range(std::size_t begin, std::size_t end, std::string label) const {
    std::size_t b = exp_.origin[std::min(begin, exp_.origin.size() - 1)];
    std::size_t e = end > begin ? exp_.origin[std::min(end - 1, exp_.origin.size() - 1)] + 1 : b;
    return message_range(b, e, std::move(label));
  }
  Annotation message_range(std::size_t begin, std::size_t end, std::string label) const {
    qm::ByteRange r = message_.source_of(begin, end);
    return Annotation{r.begin, r.end, std::move(label)};
  }
  Diagnostic at_expanded(std::size_t begin, std::size_t end, std::string message,
                         std::string label) const {
    Diagnostic d;
    d.message = std::move(message);
    d.primary = expanded_range(begin, end, std::move(label));
    return d;
  }

  void report_fault(const FormatFault& f) {
    Diagnostic d = at_expanded(f.begin, f.end, f.message, f.label);
    if (f.opening)
      d.secondary = expanded_range(*f.opening, *f.opening + 1, "because of this opening brace");
    d.notes = f.notes;
    out_.push_back(std::move(d));
  }

  std::string written(const Placeholder& p) const {
    return exp_.text.substr(p.begin, p.end - p.begin);
  }

  // References by position: the arguments are the message's named
  // placeholders, in order, or none at all when a bare one is left.
  void check_positions(const ParsedFormat& parsed) {
    std::size_t n = exp_.arguments.size();
    std::vector<bool> used(n, false);
    std::size_t next = 0;
    std::size_t wanted = 0;
    for (const Placeholder& p : parsed.placeholders) {
      if (p.precision && p.precision->kind == ArgRef::Kind::Next) ++wanted;
      if (p.value.kind == ArgRef::Kind::Next) ++wanted;
    }
    for (const Placeholder& p : parsed.placeholders) {
      if (p.precision && p.precision->kind == ArgRef::Kind::Next) {
        use_next(next++, n, wanted, *p.precision, &p, used);
      }
      if (p.value.kind == ArgRef::Kind::Next) use_next(next++, n, wanted, p.value, &p, used);
      for (const ArgRef* r :
           {&p.value, p.width ? &*p.width : nullptr, p.precision ? &*p.precision : nullptr}) {
        if (r != nullptr && r->kind == ArgRef::Kind::Index) use_index(*r, n, used);
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (used[k]) continue;
      const Argument& a = exp_.arguments[k];
      Diagnostic d;
      d.message = "argument never used";
      std::string what = a.position ? "field " + a.written : "`" + a.written + "`";
      d.primary = message_range(a.begin, a.end, what + " is passed, but no placeholder prints it");
      out_.push_back(std::move(d));
    }
  }

  void use_next(std::size_t index, std::size_t n, std::size_t wanted, const ArgRef& r,
                const Placeholder* p, std::vector<bool>& used) {
    if (index < n) {
      used[index] = true;
      return;
    }
    bool star = p->precision && p->precision->kind == ArgRef::Kind::Next;
    Diagnostic d;
    if (gave_up()) {
      // Without arguments, the precision and the value each lack one: each
      // is told in its own words.
      if (p->precision && &r == &*p->precision) {
        d = at_expanded(r.begin, r.end, "`.*` in a message takes its precision from no argument",
                        "a bare placeholder leaves the message without arguments");
      } else {
        std::string text = written(*p);
        d = at_expanded(r.begin, r.end, "`" + text + "` names no field, so it has no argument",
                        "names no field");
        d.notes.push_back("help: name the field to print, as in `{name" + text.substr(1) +
                          "` or `{0" + text.substr(1) +
                          "`; a bare placeholder leaves the whole message as written, "
                          "without arguments");
      }
    } else {
      d = at_expanded(r.begin, r.end,
                      plural(wanted, "positional argument") + " in format string, but there " +
                          (n == 1 ? "is " : "are ") + plural(n, "argument"),
                      star ? "`.*` takes an argument for the precision before the value's"
                           : "no argument left for this placeholder");
      if (star) {
        d.notes.push_back(
            "help: write the precision as a number, or as `.name$` with a field that holds it");
      }
    }
    out_.push_back(std::move(d));
  }

  void use_index(const ArgRef& r, std::size_t n, std::vector<bool>& used) {
    if (r.index < n) {
      used[r.index] = true;
      return;
    }
    Diagnostic d;
    std::string head = "invalid reference to positional argument " + std::to_string(r.index);
    if (gave_up()) {
      d = at_expanded(r.begin, r.end, head + " (no arguments were given)",
                      "not read as a field: a bare placeholder leaves the message as written");
    } else {
      d = at_expanded(r.begin, r.end,
                      head + " (there " + (n == 1 ? "is " : "are ") + plural(n, "argument") + ")",
                      "the arguments are the fields of the named placeholders, in order");
      d.notes.push_back("note: positional arguments are zero-based");
    }
    out_.push_back(std::move(d));
  }

  // A message read against several subjects (an enum prefix, against every
  // variant) says each mistake once, for the first subject it fails.
  void check_names(const ParsedFormat& parsed, const std::vector<Subject>& subjects) {
    for (const Argument& a : exp_.arguments) {
      for (const Subject& subject : subjects) {
        if (check_argument(a, subject)) break;
      }
    }
    for (const Placeholder& p : parsed.placeholders) {
      // Names that the shorthand left in the text: widths, precisions, and
      // a name after a position (`{0abc}`).
      for (const ArgRef* r :
           {&p.value, p.width ? &*p.width : nullptr, p.precision ? &*p.precision : nullptr}) {
        if (r == nullptr || r->kind != ArgRef::Kind::Name) continue;
        std::size_t end = r->end;
        if (end > r->begin && exp_.text[end - 1] == '$') --end;
        for (const Subject& subject : subjects) {
          if (check_unknown_name(r->name, expanded_range(r->begin, end, ""), subject)) break;
        }
      }
    }
  }

  // False when `a` reads a field of `subject`; else the mistake is reported.
  bool check_argument(const Argument& a, const Subject& subject) {
    Annotation at = message_range(a.begin, a.end, "");
    if (a.position) return check_position(a.written, std::move(at), subject);
    if (has_field(subject, a.written)) return false;
    const std::string& w = a.written;
    bool raw = bare(w).size() != w.size();
    Diagnostic d;
    d.primary = std::move(at);
    if (!raw && is_self_keyword(w)) {
      d.message = "a message cannot print the value it describes, as `{" + w + "}` would";
      d.primary.label = "the value being printed";
      d.notes.push_back("help: its `Display` would call itself without end; name a field of `" +
                        subject.name + "` instead");
    } else if (!raw && is_path_keyword(w)) {
      d.message = "`" + w + "` is a keyword and cannot name a field";
      d.primary.label = "a keyword, not a field";
      d.notes.push_back("help: no field can be called `" + w + "`, not even as `r#" + w + "`");
    } else if (!raw && is_raw_able_keyword(w)) {
      d.message = "`" + w + "` is a keyword; a field of that name is written `{r#" + w + "}`";
      d.primary.label = "a keyword, and `" + subject.name + "` has no field `r#" + w + "`";
      if (std::optional<std::string> near = nearest_name(w, subject.names)) {
        d.notes.push_back("help: a field with a similar name exists: `" + *near + "`");
      } else {
        d.notes.push_back("help: a field named with a keyword is declared as `r#" + w + ": T`");
      }
    } else {
      return check_unknown_name(w, d.primary, subject);
    }
    out_.push_back(std::move(d));
    return true;
  }

  bool check_position(const std::string& digits, Annotation at, const Subject& subject) {
    using Kind = qm::Fields::Kind;
    std::size_t c = subject.count;
    if (subject.kind == Kind::Unnamed && position_below(digits, c)) return false;
    const std::string& t = subject.name;
    Diagnostic d;
    d.message = "`" + t + "` has no field " + digits + ": ";
    d.primary = std::move(at);
    d.primary.label = "no field at this position";
    if (c == 0) {
      d.message += "it has no fields";
      d.notes.push_back("help: `" + t + "` has no fields to print: its message is plain text");
    } else if (subject.kind == Kind::Named) {
      d.message += "it has no unnamed fields";
      d.notes.push_back("help: `" + t + "` has named fields: write `{" + subject.names.front() +
                        "}` for the first");
    } else if (c == 1) {
      d.message += "its field is at position 0";
      d.notes.push_back("help: write `{0}` for its field");
    } else if (c == 2) {
      d.message += "its 2 fields are at positions 0 and 1";
      d.notes.push_back("help: write `{0}` or `{1}`");
    } else {
      std::string last = std::to_string(c - 1);
      d.message += "its " + std::to_string(c) + " fields are at positions 0 to " + last;
      d.notes.push_back("help: write a position from `{0}` to `{" + last + "}`");
    }
    out_.push_back(std::move(d));
    return true;
  }

  // A name that is no keyword, left for the compiler to refuse.
  bool check_unknown_name(const std::string& name, Annotation at, const Subject& subject) {
    if (has_field(subject, name)) return false;
    Diagnostic d;
    d.message = "cannot find value `" + name + "` in this scope";
    d.primary = std::move(at);
    const std::string& t = subject.name;
    if (name == "_") {
      d.primary.label = "`_` is no field name";
    } else {
      d.primary.label = "`" + t + "` has no field `" + name + "`";
      if (subject.kind == qm::Fields::Kind::Unnamed && subject.count > 0) {
        d.notes.push_back("help: `" + t + "` has unnamed fields: write `{0}` for the first");
      } else if (std::optional<FieldFix> fix = field_fix(name, subject.names)) {
        d.notes.push_back("help: " + fix->help);
        d.suggestion = Suggestion{fix->applicability, d.primary.begin, d.primary.end,
                                  fix->replacement, d.notes.size() - 1};
      } else if (std::optional<std::string> near = nearest_name(name, subject.names)) {
        d.notes.push_back("help: a field with a similar name exists: `" + *near + "`");
      }
    }
    out_.push_back(std::move(d));
    return true;
  }

  const MappedText& message_;
  const Expansion& exp_;
  std::vector<Diagnostic>& out_;
};

void check_message(const MappedText& message, const std::vector<Subject>& subjects,
                   std::vector<Diagnostic>& out) {
  Expansion expansion = expand(message.text);
  ParsedFormat parsed = parse_format_string(expansion.text);
  MessageChecker(message, expansion, out).run(parsed, subjects);
}

// Neither a doc attribute nor an override: the derive has no message.
bool has_no_message(const qm::TokenBuffer& input, const qm::Vec<qm::Attribute>& attrs) {
  return std::none_of(attrs.begin(), attrs.end(), [&](const qm::Attribute& a) {
    if (a.path_ident >= input.size()) return false;
    qm::StrView path = input.text_of(a.path_ident);
    return path == "doc" || path == "quillmark";
  });
}

// The source of input tokens [begin, end): from the first that came from
// the file through the last, a group through its closing delimiter.
Annotation source_range(const ItemSource& source, std::uint32_t begin, std::uint32_t end) {
  Annotation a;
  const std::vector<std::uint32_t>& origin = source.input.origin;
  const std::vector<qm::ByteRange>& ranges = source.file.ranges;
  bool first = true;
  for (std::uint32_t i = begin; i < end && i < origin.size(); ++i) {
    std::uint32_t token = origin[i];
    if (token >= ranges.size()) continue;
    if (first) a.begin = ranges[token].begin;
    a.end = std::max(a.end, ranges[token].end);
    first = false;
  }
  return a;
}

// The whole struct, as the derive sees it: from its first remaining token
// (an attribute, the visibility or `struct`) through its fields or `;`.
Diagnostic missing_doc_comment(const ItemSource& source, const qm::DeriveInput& item) {
  Diagnostic d;
  d.message = "missing doc comment";
  d.primary = source_range(source, 0, static_cast<std::uint32_t>(source.input.origin.size()));
  // Documented fields make the struct look documented.
  const qm::TokenBuffer& input = source.input.buffer;
  if (std::any_of(item.fields.fields.begin(), item.fields.fields.end(),
                  [&](const qm::Field& f) { return !has_no_message(input, f.attrs); })) {
    d.notes.push_back("note: a field's doc comment is not the struct's message");
  }
  d.notes.push_back(
      "help: document the struct with `///`, or give its message with `#[quillmark(\"...\")]`");
  return d;
}

// As the derive refuses it: each undocumented variant of an enum that
// documents some, or the whole enum when it documents none.
void check_variant_docs(const ItemSource& source, const qm::DeriveInput& item,
                        std::vector<Diagnostic>& out) {
  const qm::TokenBuffer& input = source.input.buffer;
  const auto undocumented = [&](const qm::Variant& v) { return has_no_message(input, v.attrs); };
  if (std::all_of(item.variants.begin(), item.variants.end(), undocumented)) {
    Diagnostic d;
    d.message = "Missing doc comments";
    d.primary = source_range(source, item.range.begin, item.range.end);
    d.notes.push_back(
        "help: document each variant with `///`, or give its message with "
        "`#[quillmark(\"...\")]`; the enum's own doc comment is not a variant's message");
    out.push_back(std::move(d));
    return;
  }
  for (const qm::Variant& v : item.variants) {
    if (!undocumented(v)) continue;
    Diagnostic d;
    d.message = "missing doc comment";
    d.primary = source_range(source, v.range.begin, v.range.end);
    d.notes.push_back(
        "help: document the variant with `///`, or give its message with "
        "`#[quillmark(\"...\")]`");
    out.push_back(std::move(d));
  }
}

std::string name_of(const qm::TokenBuffer& input, std::uint32_t ident) {
  if (ident >= input.size()) return "";
  return written_ident(input.text_of(ident), input.tokens[ident].flag == qm::kRawIdent);
}

}  // namespace
}  // namespace message_checking

std::vector<Diagnostic> check_messages(const ItemSource& source, const qm::DeriveInput& item) {
  using namespace message_checking;
  const qm::TokenBuffer& input = source.input.buffer;
  qm::AttrsHelper helper(input, item.attrs);
  bool ignore = helper.ignore_extra_doc_attributes();
  std::string type_name = name_of(input, item.ident);
  std::vector<Diagnostic> out;
  if (item.kind == qm::DeriveInput::Kind::Struct) {
    if (std::optional<MappedText> m = message_of(source, item.attrs, ignore)) {
      check_message(*m, {subject_of(input, type_name, item.fields)}, out);
    } else if (has_no_message(input, item.attrs)) {
      out.push_back(missing_doc_comment(source, item));
    }
  } else if (item.kind == qm::DeriveInput::Kind::Enum) {
    if (!item.variants.empty()) check_variant_docs(source, item, out);
    std::vector<Subject> all;
    for (const qm::Variant& v : item.variants) {
      Subject s = subject_of(input, type_name + "::" + name_of(input, v.ident), v.fields);
      if (std::optional<MappedText> m = message_of(source, v.attrs, ignore)) {
        check_message(*m, {s}, out);
      }
      all.push_back(std::move(s));
    }
    if (helper.prefix_enum_doc_attributes() && !all.empty()) {
      if (std::optional<MappedText> m = message_of(source, item.attrs, ignore)) {
        check_message(*m, all, out);
      }
    }
  }
  // A prefix read against several variants finds the same fault in each:
  // the first says it once. A sort and a hash keep this linear in the
  // mistakes, however many a file holds.
  std::stable_sort(out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.primary.begin < b.primary.begin;
  });
  std::unordered_set<std::string> seen;
  std::vector<Diagnostic> unique;
  for (Diagnostic& d : out) {
    std::string key =
        std::to_string(d.primary.begin) + ":" + std::to_string(d.primary.end) + ":" + d.message;
    if (seen.insert(std::move(key)).second) unique.push_back(std::move(d));
  }
  return unique;
}

namespace message_checking {
namespace {

std::string type_text(const ItemSource& source, const qm::TokenBuffer& input, qm::TokenRange ty) {
  if (ty.empty()) return "";
  const std::uint32_t last = qm::last_token(input, ty);
  const std::vector<std::uint32_t>& origin = source.input.origin;
  const std::vector<qm::ByteRange>& ranges = source.file.ranges;
  if (ty.begin >= origin.size() || last >= origin.size()) return "";
  std::uint32_t first = origin[ty.begin];
  std::uint32_t end_token = origin[last];
  if (first >= ranges.size() || end_token >= ranges.size()) return "";
  qm::ByteRange r{ranges[first].begin, ranges[end_token].end};
  if (r.end < r.begin || r.end > source.text.size()) return "";
  std::string out;
  for (char c : source.text.substr(r.begin, r.end - r.begin)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The type of the field that a message argument reads, or empty.
std::string field_type(const ItemSource& source, const qm::Fields& fields, const Argument& a) {
  const qm::TokenBuffer& input = source.input.buffer;
  for (std::size_t k = 0; k < fields.fields.size(); ++k) {
    const qm::Field& f = fields.fields[k];
    bool named =
        f.ident != qm::kNoIndex &&
        bare(written_ident(input.text_of(f.ident), input.tokens[f.ident].flag == qm::kRawIdent)) ==
            bare(a.written);
    bool numbered = f.ident == qm::kNoIndex && a.position && a.written == std::to_string(k);
    if (named || numbered) return type_text(source, input, f.ty);
  }
  return "";
}

void place_message(const ItemSource& source, const MappedText& message, const qm::Fields* fields,
                   std::vector<MessagePlace>& out) {
  MessagePlace place;
  bool any = false;
  for (const qm::ByteRange& r : message.from) {
    if (r.end <= r.begin) continue;
    if (!any || r.begin < place.text.begin) place.text.begin = r.begin;
    if (!any || r.end > place.text.end) place.text.end = r.end;
    any = true;
  }
  if (!any) return;
  Expansion exp = expand(message.text);
  ParsedFormat parsed = parse_format_string(exp.text);
  if (!parsed.fault) {
    std::size_t next = 0;
    for (const Placeholder& p : parsed.placeholders) {
      if (p.precision && p.precision->kind == ArgRef::Kind::Next) ++next;
      std::size_t index = p.value.kind == ArgRef::Kind::Index ? p.value.index : next;
      if (p.value.kind == ArgRef::Kind::Next) ++next;
      if (p.value.kind == ArgRef::Kind::Name || index >= exp.arguments.size()) continue;
      const Argument& a = exp.arguments[index];
      qm::ByteRange at = message.source_of(a.begin, a.end);
      std::size_t open = exp.origin[std::min(p.begin, exp.origin.size() - 1)];
      std::size_t close = exp.origin[std::min(p.end - 1, exp.origin.size() - 1)] + 1;
      qm::ByteRange whole = message.source_of(open, close);
      std::string type = fields != nullptr ? field_type(source, *fields, a) : "";
      place.printed.push_back({a.written, at, whole, p.trait, std::move(type)});
    }
  }
  out.push_back(std::move(place));
}

}  // namespace
}  // namespace message_checking

std::vector<MessagePlace> message_places(const ItemSource& source, const qm::DeriveInput& item) {
  using namespace message_checking;
  const qm::TokenBuffer& input = source.input.buffer;
  qm::AttrsHelper helper(input, item.attrs);
  bool ignore = helper.ignore_extra_doc_attributes();
  std::vector<MessagePlace> out;
  if (item.kind == qm::DeriveInput::Kind::Struct) {
    if (std::optional<MappedText> m = message_of(source, item.attrs, ignore)) {
      place_message(source, *m, &item.fields, out);
    }
  } else if (item.kind == qm::DeriveInput::Kind::Enum) {
    for (const qm::Variant& v : item.variants) {
      if (std::optional<MappedText> m = message_of(source, v.attrs, ignore)) {
        place_message(source, *m, &v.fields, out);
      }
    }
    if (helper.prefix_enum_doc_attributes()) {
      if (std::optional<MappedText> m = message_of(source, item.attrs, ignore)) {
        place_message(source, *m, nullptr, out);
      }
    }
  }
  return out;
}

}  // namespace qm::tools
