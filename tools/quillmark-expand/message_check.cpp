/*
 * Checks the format strings in an item's messages and reports each mistake at the source bytes
 * that hold it. `check_messages` picks the messages and the fields each may read, `expand` runs
 * the derive's shorthand expansion and records where each expanded byte came from, and
 * `MessageChecker` walks the parsed result. Offsets pass through two maps: expanded text to
 * message by `Expansion::origin`, then message to source by `MappedText::source_of`. Position
 * references are checked once per message, names once per subject. The findings are sorted and
 * stripped of repeats at the end.
 */
#include "message_check.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "attr.hpp"
#include "field_fix.hpp"
#include "format_string.hpp"
#include "near_name.hpp"

namespace qmx {

namespace message_checking {
namespace {

// An identifier as written: a raw one keeps its `r#`, whichever way the
// token holds it.
std::string written_ident(qm::StrView text, bool raw) {
  // The prefix is added only when missing: `type` flagged raw gives `r#type`, and `r#type` stays
  // as it is. Bindings and message arguments both pass through here, so the two compare equal as
  // plain strings.
  bool prefixed = text.size() > 2 && text[0] == 'r' && text[1] == '#';
  return (raw && !prefixed ? "r#" : "") + std::string(text);
}

// The type or variant whose field bindings a message reads.
struct Subject {
  std::string name;  // `Person`, or `Failure::NotFound`
  qm::Fields::Kind kind = qm::Fields::Kind::Unit;
  std::vector<std::string> bindings;
};

Subject subject_of(const qm::TokenBuffer& input, std::string name, const qm::Fields& fields) {
  Subject s;
  s.name = std::move(name);
  s.kind = fields.kind;
  for (std::size_t i = 0; i < fields.fields.size(); ++i) {
    const qm::Field& f = fields.fields[i];
    // An unnamed field is bound by its position, so the second one is `_1`, the name the expansion
    // gives `{1}`.
    if (f.ident == qm::kNoIndex) {
      s.bindings.push_back("_" + std::to_string(i));
    } else {
      s.bindings.push_back(
          written_ident(input.text_of(f.ident), input.tokens[f.ident].flag == qm::kRawIdent));
    }
  }
  return s;
}

struct Argument {
  std::string name;       // the binding it reads
  std::size_t begin = 0;  // what the message wrote for it, in message bytes
  std::size_t end = 0;
  bool from_digits = false;  // `{0}` rather than `{_0}`
};

// The expanded message aligned with the one written: for each byte of the
// expanded text (and one past its end), the message byte it came from.
struct Expansion {
  std::string text;
  std::vector<Argument> arguments;
  std::vector<std::size_t> origin;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Runs the derive's own shorthand expansion and lines its output up with
// the message, which differs from it only by the names taken out after
// each `{`. Nothing when they do not line up.
std::optional<Expansion> expand(const std::string& message) {
  qm::Display record;
  record.format_literal.value = qm::Str(message);
  record.expand_shorthand();
  Expansion out;
  out.text = std::string(record.format_literal.value);
  const qm::TokenStream& args = record.arguments;
  for (std::size_t k = 0; k < args.tokens.size(); ++k) {
    if (args.tokens[k].kind != qm::TokenKind::Ident) continue;
    bool raw = args.tokens[k].flag == qm::kRawIdent;
    out.arguments.push_back(Argument{written_ident(args.text_of(k), raw), 0, 0});
  }
  const std::string& exp = out.text;
  std::size_t i = 0;
  std::size_t k = 0;
  out.origin.reserve(exp.size() + 1);
  // For `{0} of {x}` the expansion is `{} of {}`: the two names are skipped in the message, and
  // `origin` becomes 0, 2, 3, 4, 5, 6, 7, 9, 10, the last being the end of the message.
  for (std::size_t j = 0; j < exp.size();) {
    if (i >= message.size() || message[i] != exp[j]) return std::nullopt;
    out.origin.push_back(i);
    // Without arguments nothing was taken out, so braces are matched like other bytes.
    if (exp[j] != '{' || out.arguments.empty()) {
      ++i, ++j;
      continue;
    }
    // An escaped `{{` takes no argument. Both braces are passed in one step, or the second would
    // be taken for a placeholder.
    if (i + 1 < message.size() && message[i + 1] == '{') {
      out.origin.push_back(i + 1);
      i += 2, j += 2;
      continue;
    }
    if (k >= out.arguments.size()) return std::nullopt;
    Argument& a = out.arguments[k++];
    std::string_view written = a.name;
    // `{0}` reaches the arguments as `_0`, so the underscore is dropped before comparing with the
    // message; `{_0}` starts with no digit and is compared whole.
    a.from_digits = i + 1 < message.size() && is_digit(message[i + 1]) && written.size() > 1 &&
                    written[0] == '_';
    if (a.from_digits) written.remove_prefix(1);
    if (std::string_view(message).substr(i + 1, written.size()) != written) return std::nullopt;
    a.begin = i + 1;
    a.end = i + 1 + written.size();
    // The message index jumps past the name while the expanded one moves past the brace alone,
    // because the name is absent there.
    i = a.end;
    ++j;
  }
  // Both sides must run out together: leftover message bytes or unclaimed arguments mean the
  // pairing was wrong.
  if (i != message.size() || k != out.arguments.size()) return std::nullopt;
  out.origin.push_back(i);
  return out;
}

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Appends the diagnostics of one message to `out`. It holds references only, so the message, the
// expansion and the output vector must outlive it.
class MessageChecker {
 public:
  MessageChecker(const MappedText& message, const Expansion& expansion,
                 std::vector<Diagnostic>& out)
      : message_(message), exp_(expansion), out_(out) {}

  void run(const ParsedFormat& parsed, const std::vector<Subject>& subjects) {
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
    for (const Subject& subject : subjects) check_names(parsed, subject);
  }

 private:
  // True when the expansion passed no arguments. The text is then the message as written, and
  // names inside it are checked through the placeholders' own references.
  bool gave_up() const { return exp_.arguments.empty(); }

  // Maps a range of the expanded text to the message. The end is taken from the last byte inside
  // the range plus one, so names removed in between are covered: for `{0}`, expanded to `{}`, the
  // range 0 to 2 becomes 0 to 3. Offsets past the end clamp to the final entry, and an empty range
  // stays empty.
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
      // `.*` takes its precision before the value takes its own argument. `{x:.*}` expands to
      // `{:.*}` with one argument: the precision uses argument 0, the value asks for argument 1,
      // and the report says 2 positional arguments against 1.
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
      d.primary =
          message_range(a.begin, a.end, "`" + a.name + "` is passed, but no placeholder prints it");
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
      if (star) {
        d = at_expanded(r.begin, r.end, "`.*` in a message takes its precision from no argument",
                        "a bare placeholder leaves the message without arguments");
      } else {
        // The written text keeps its opening brace, so `substr(1)` lets a name be spliced in
        // behind it: `{:?}` is shown as `{name:?}` or `{0:?}`.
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

  // Names come from two places: arguments taken out by the expansion, located directly in the
  // message, and names still in the expanded text, such as a width written `w$`, located through
  // `origin`.
  void check_names(const ParsedFormat& parsed, const Subject& subject) {
    for (const Argument& a : exp_.arguments) {
      check_name(a.name, message_range(a.begin, a.end, ""), a.from_digits, subject);
    }
    for (const Placeholder& p : parsed.placeholders) {
      for (const ArgRef* r :
           {&p.value, p.width ? &*p.width : nullptr, p.precision ? &*p.precision : nullptr}) {
        if (r == nullptr || r->kind != ArgRef::Kind::Name) continue;
        std::size_t end = r->end;
        // The `$` marks the reference and is no part of the name, so the underline, and a
        // replacement built from it, stops before it.
        if (end > r->begin && exp_.text[end - 1] == '$') --end;
        check_name(r->name, expanded_range(r->begin, end, ""), false, subject);
      }
    }
  }

  // Reports `name` unless it equals one of the subject's bindings. `at` arrives with an empty
  // label, and the branches below fill it according to how the name was written and what kind of
  // fields the subject has.
  void check_name(const std::string& name, Annotation at, bool from_digits,
                  const Subject& subject) {
    const std::vector<std::string>& b = subject.bindings;
    if (std::find(b.begin(), b.end(), name) != b.end()) return;
    Diagnostic d;
    d.message = "cannot find value `" + name + "` in this scope";
    d.primary = std::move(at);
    const std::string& t = subject.name;
    if (name == "_") {
      d.primary.label = "`_` is no field name";
    } else if (from_digits) {
      std::string digits = name.substr(1);
      if (subject.kind == qm::Fields::Kind::Unit) {
        d.primary.label = "`" + t + "` has no fields";
      } else if (subject.kind == qm::Fields::Kind::Named) {
        d.primary.label = "`" + t + "` has no unnamed fields";
      } else {
        std::size_t c = b.size();
        d.primary.label =
            "`" + t + "` has " + plural(c, "field") +
            (c == 1 ? ", at position 0" : ", at positions 0 to " + std::to_string(c - 1));
        // Leading zeros are stripped to see which position was meant: `{01}` reads `_01`, which no
        // field is called, and with two fields the help offers `{1}`. All zeros become `0`. The
        // limit of 18 digits keeps `std::stoull` from throwing on overflow.
        std::size_t z = digits.find_first_not_of('0');
        std::string plain = z == std::string::npos ? "0" : digits.substr(z);
        if (plain != digits && plain.size() < 19 && std::stoull(plain) < c) {
          d.notes.push_back("help: write `{" + plain + "}`: with leading zeros the name is `" +
                            name + "`");
        }
      }
    } else {
      d.primary.label = "`" + t + "` has no field `" + name + "`";
      if (subject.kind == qm::Fields::Kind::Unnamed && !b.empty()) {
        d.notes.push_back("help: `" + t + "` has unnamed fields: write `{0}` for the first");
      } else if (std::optional<FieldFix> fix = field_fix(name, b)) {
        d.notes.push_back("help: " + fix->help);
        // The suggestion refers to its help note by index, so the note has to be pushed first.
        d.suggestion = Suggestion{fix->applicability, d.primary.begin, d.primary.end,
                                  fix->replacement, d.notes.size() - 1};
      } else if (std::optional<std::string> near = nearest_name(name, b)) {
        d.notes.push_back("help: a field with a similar name exists: `" + *near + "`");
      }
    }
    out_.push_back(std::move(d));
  }

  const MappedText& message_;
  const Expansion& exp_;
  std::vector<Diagnostic>& out_;
};

void check_message(const MappedText& message, const std::vector<Subject>& subjects,
                   std::vector<Diagnostic>& out) {
  std::optional<Expansion> expansion = expand(message.text);
  if (!expansion) return;
  ParsedFormat parsed = parse_format_string(expansion->text);
  MessageChecker(message, *expansion, out).run(parsed, subjects);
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
    }
  } else if (item.kind == qm::DeriveInput::Kind::Enum) {
    std::vector<Subject> all;
    for (const qm::Variant& v : item.variants) {
      Subject s = subject_of(input, type_name + "::" + name_of(input, v.ident), v.fields);
      if (std::optional<MappedText> m = message_of(source, v.attrs, ignore)) {
        // The braces copy `s` into the subject list, so it is still whole when moved into `all`
        // for the prefix.
        check_message(*m, {s}, out);
      }
      all.push_back(std::move(s));
    }
    // The enum's own message counts only when it is used as a prefix, and it is read against the
    // fields of every variant, with or without a message of their own.
    if (helper.prefix_enum_doc_attributes() && !all.empty()) {
      if (std::optional<MappedText> m = message_of(source, item.attrs, ignore)) {
        check_message(*m, all, out);
      }
    }
  }
  // A prefix read against several variants finds the same fault in each:
  // the first says it once.
  std::stable_sort(out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.primary.begin < b.primary.begin;
  });
  std::vector<Diagnostic> unique;
  for (Diagnostic& d : out) {
    // Labels and notes are not compared, since a label may name its variant while the message does
    // not.
    bool seen = std::any_of(unique.begin(), unique.end(), [&](const Diagnostic& u) {
      return u.message == d.message && u.primary.begin == d.primary.begin &&
             u.primary.end == d.primary.end;
    });
    if (!seen) unique.push_back(std::move(d));
  }
  return unique;
}

}  // namespace qmx
