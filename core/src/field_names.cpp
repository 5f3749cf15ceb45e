#include "field_names.hpp"

#include <cstddef>
#include <cstdint>

#include "attr.hpp"
#include "fmt.hpp"
#include "syntax/error.hpp"
#include "syntax/lang.hpp"
#include "syntax/parse.hpp"
#include "syntax/quote.hpp"
#include "syntax/tokens.hpp"
#include "where_clause.hpp"

namespace qm {
namespace field_names {
namespace {

bool has_named_field(const TokenBuffer& input, const Fields& fields, StrView name) {
  if (fields.kind != Fields::Kind::Named) return false;
  for (const Field& field : fields.fields) {
    if (ident_text(input, field.ident) == name) return true;
  }
  return false;
}

// `its 2 fields are at positions 0 and 1`, or why there is no position.
void describe_positions(const Fields& fields, Str& out) {
  const std::size_t count = fields.kind == Fields::Kind::Unnamed ? fields.fields.size() : 0;
  if (count < 2) {
    out += count == 1 ? StrView("its field is at position 0")
           : fields.kind == Fields::Kind::Named && !fields.fields.empty()
               ? StrView("it has no unnamed fields")
               : StrView("it has no fields");
    return;
  }
  out += "its ";
  append_decimal(count, out);
  out += count == 2 ? " fields are at positions 0 and " : " fields are at positions 0 to ";
  append_decimal(count - 1, out);
}

// The unnamed field that the digits name, when there is one.
bool position_in_range(StrView digits, const Fields& fields, std::size_t& position) {
  if (fields.kind != Fields::Kind::Unnamed) return false;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // More digits than any field count has: no arithmetic that could wrap.
  if (digits.size() > 9) return false;
  std::size_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::size_t>(c - '0');
  position = value;
  return value < fields.fields.size();
}

// The messages' one builder: a call per message rather than an append per
// piece, each of which an unoptimised build compiles out in full.
Error refuse(Span at, StrView a, StrView b, StrView c = StrView(), StrView d = StrView()) {
  Str message(a);
  message += b;
  message += c;
  message += d;
  return error_at(at, qm::move(message));
}

enum class Resolved : std::uint8_t { AsWritten, Rewritten, Refused };

// What follows the `{` of the placeholder that argument `ordinal` came
// from, in the expanded text, where every `{` but an escaped pair opens a
// named placeholder.
StrView after_placeholder(StrView text, std::uint32_t ordinal) {
  for (std::size_t at = text.find('{'); at != StrView::npos; at = text.find('{', at + 1)) {
    if (at + 1 < text.size() && text[at + 1] == '{') {
      ++at;
      continue;
    }
    if (ordinal-- == 0) return text.substr(at + 1);
  }
  return StrView();
}

// `{host}` for `{self.host}`, whose rest is `.host}`, as a user would write
// it: with the spec when one follows the field, as in `{self.host:?}`.
// Empty when no field name follows the `.`.
Str placeholder_without_self(StrView rest) {
  if (rest.empty() || rest.front() != '.') return Str();
  rest.remove_prefix(1);
  if (rest.empty()) return Str();
  Str placeholder = "{";
  if (rest.front() >= '0' && rest.front() <= '9') {
    // A tuple field's position, as `{self.0}` writes it.
    placeholder += take_int(rest).substr(1);
  } else {
    const Str field = take_ident(rest);
    if (field.empty()) return Str();
    placeholder += field;
  }
  // A spec that reads no further argument.
  const std::size_t close = rest.find('}');
  if (!rest.empty() && rest.front() == ':' && close != StrView::npos && rest.find('{') > close) {
    placeholder += rest.substr(0, close);
  }
  placeholder += '}';
  return placeholder;
}

// The binding that argument `name` reads: the name itself, or `binding`
// when the name is written otherwise (`{01}`, `{type}`), or refused with
// `error` set at `at`.
Resolved resolve(const TokenBuffer& input, const Fields& fields, const FieldSubject& subject,
                 bool numbered, StrView name, StrView rest, Span at, Str& binding, Error& error) {
  if (numbered) {
    const StrView digits = name.substr(1);
    std::size_t position = 0;
    if (position_in_range(digits, fields, position)) {
      if (digits.size() == 1 || digits.front() != '0') return Resolved::AsWritten;
      binding = "_";
      append_decimal(position, binding);
      return Resolved::Rewritten;
    }
    // Built only now: most messages never need it.
    Str positions;
    describe_positions(fields, positions);
    error = refuse(at, "`", subject_name(input, subject.item, subject.variant), "` has no field ",
                   digits);
    error.message += ": ";
    error.message += positions;
    return Resolved::Refused;
  }
  if (name == "self") {
    const Str placeholder = placeholder_without_self(rest);
    if (!placeholder.empty()) {
      error = refuse(at, "a message reads fields by name: write `", placeholder, "`");
      return Resolved::Refused;
    }
  }
  if (name == "self" || name == "Self") {
    error = refuse(at, "a message cannot print the value it describes, as `{", name, "}` would");
    return Resolved::Refused;
  }
  if (name == "super" || name == "crate") {
    error = refuse(at, "`", name, "` is a keyword and cannot name a field");
    return Resolved::Refused;
  }
  if (!is_rawable_keyword(name) || has_named_field(input, fields, name)) {
    return Resolved::AsWritten;
  }
  binding = "r#";
  binding += name;
  if (has_named_field(input, fields, binding)) return Resolved::Rewritten;
  error = refuse(at, "`", name, "` is a keyword; a field of that name is written `{", binding);
  error.message += "}`";
  return Resolved::Refused;
}

}  // namespace
}  // namespace field_names

namespace {

// Spaces around every word, so that a match is a whole word. One string
// rather than an array of views, which would be one more initialiser for
// every clean build to compile.
constexpr StrView kRawableKeywords =
    " abstract as async await become box break const continue do dyn else enum extern false"
    " final fn for gen if impl in let loop macro match mod move mut override priv pub ref"
    " return static struct trait true try type typeof unsafe unsized use virtual where while"
    " yield ";

}  // namespace

bool is_rawable_keyword(StrView name) {
  if (name.empty() || name.find(' ') != StrView::npos) return false;
  for (std::size_t at = kRawableKeywords.find(name); at != StrView::npos;
       at = kRawableKeywords.find(name, at + 1)) {
    if (kRawableKeywords[at - 1] == ' ' && kRawableKeywords[at + name.size()] == ' ') return true;
  }
  return false;
}

bool resolve_field_names(const TokenBuffer& input, const Fields& fields,
                         const FieldSubject& subject, Display& record, Error& error) {
  using field_names::Resolved;
  TokenStream& args = record.arguments;
  Str binding;
  std::uint32_t ordinal = 0;
  for (std::uint32_t i = 0; i < args.tokens.size(); ++i) {
    if (args.tokens[i].kind != TokenKind::Ident) continue;
    const bool numbered = (args.tokens[i].flag & kNumberedArgument) != 0;
    const StrView name = args.text_of(i);
    // Only `self` needs what follows its placeholder.
    const StrView rest = name == "self"
                             ? field_names::after_placeholder(record.format_literal.value, ordinal)
                             : StrView();
    ++ordinal;
    const Resolved r = field_names::resolve(input, fields, subject, numbered, name, rest,
                                            record.format_literal.span, binding, error);
    if (r == Resolved::Refused) return false;
    Token& t = args.tokens[i];
    // A name written otherwise gets its binding's text, added to the
    // stream's own; the rest change in place.
    if (r == Resolved::Rewritten) {
      t.text_begin = static_cast<std::uint32_t>(args.text.size());
      t.text_len = static_cast<std::uint32_t>(binding.size());
      args.text += binding;
      t.flag = binding.starts_with("r#") ? kRawIdent : 0;
    }
    if (numbered) {
      t.flag = static_cast<std::uint8_t>(t.flag & ~kNumberedArgument);
      t.span = mixed_site_at(t.span);
    }
  }
  return true;
}

Str subject_name(const TokenBuffer& input, std::uint32_t item, std::uint32_t variant) {
  Str name = ident_text(input, item);
  if (variant != kNoIndex) {
    name += "::";
    name += ident_text(input, variant);
  }
  return name;
}

}  // namespace qm
