/*
 * Rewrites a message's arguments into the names of the bindings that the generated pattern gives
 * the fields. resolve_field_names walks the argument tokens and resolve settles one name at a
 * time, with the helpers above it looking up fields and wording errors. The first name refused
 * ends the walk, and the record changes only when the whole list has passed.
 */
#include "field_names.hpp"

#include <cstddef>
#include <cstdint>

#include "attr.hpp"
#include "syntax/error.hpp"
#include "syntax/lang.hpp"
#include "syntax/parse.hpp"
#include "syntax/quote.hpp"
#include "syntax/tokens.hpp"
#include "where_clause.hpp"

namespace qm {
namespace field_names {
namespace {

// Compares the whole spelling, so `type` and `r#type` are different names; resolve tries one and
// then the other.
bool has_named_field(const TokenBuffer& input, const Fields& fields, StrView name) {
  if (fields.kind != Fields::Kind::Named) return false;
  for (const Field& field : fields.fields) {
    if (ident_text(input, field.ident) == name) return true;
  }
  return false;
}

// `its 2 fields are at positions 0 and 1`, or why there is no position.
void describe_positions(const Fields& fields, Str& out) {
  // Named fields count as 0 here, since a number can select only an unnamed one.
  const std::size_t count = fields.kind == Fields::Kind::Unnamed ? fields.fields.size() : 0;
  if (count == 0) {
    out += fields.kind == Fields::Kind::Named && !fields.fields.empty() ? "it has no unnamed fields"
                                                                        : "it has no fields";
    return;
  }
  if (count == 1) {
    out += "its field is at position 0";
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
  // At most nine digits remain, so the value cannot exceed 999999999. `007` was cut to `7` and is
  // in range from eight fields up.
  std::size_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::size_t>(c - '0');
  position = value;
  return value < fields.fields.size();
}

Error fail(Span at, Str message) { return error_at(at, qm::move(message)); }

// The binding that argument `name` reads, or false with `error` set.
bool resolve(const TokenBuffer& input, const Fields& fields, StrView subject, bool numbered,
             StrView name, Span at, Str& binding, Error& error) {
  if (numbered) {
    const StrView digits = name.substr(1);
    std::size_t position = 0;
    if (!position_in_range(digits, fields, position)) {
      Str message = "`";
      message += subject;
      message += "` has no field ";
      message += digits;
      message += ": ";
      describe_positions(fields, message);
      error = fail(at, qm::move(message));
      return false;
    }
    // Built from the parsed value rather than the digits: `_007` becomes `_7`, the spelling
    // append_field_bindings uses.
    binding = "_";
    append_decimal(position, binding);
    return true;
  }
  // Rust has no raw form of `self`, `Self`, `super` or `crate`, so these are refused before the
  // `r#` lookup.
  if (name == "self" || name == "Self") {
    Str message = "a message cannot print the value it describes, as `{";
    message += name;
    message += "}` would";
    error = fail(at, qm::move(message));
    return false;
  }
  if (name == "super" || name == "crate") {
    Str message = "`";
    message += name;
    message += "` is a keyword and cannot name a field";
    error = fail(at, qm::move(message));
    return false;
  }
  // A name that is no keyword is accepted as written, without a field lookup. A keyword needs a
  // field spelled exactly so, or one with `r#` in front.
  binding = Str(name);
  if (!is_rawable_keyword(name) || has_named_field(input, fields, name)) return true;
  Str raw = "r#";
  raw += name;
  if (has_named_field(input, fields, raw)) {
    binding = qm::move(raw);
    return true;
  }
  Str message = "`";
  message += name;
  message += "` is a keyword; a field of that name is written `{";
  message += raw;
  message += "}`";
  error = fail(at, qm::move(message));
  return false;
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
  // An empty name would be found at index 0, where `at - 1` wraps; a name with a space could match
  // across two words.
  if (name.empty() || name.find(' ') != StrView::npos) return false;
  for (std::size_t at = kRawableKeywords.find(name); at != StrView::npos;
       at = kRawableKeywords.find(name, at + 1)) {
    // The list starts and ends with a space and the name holds none, so both indices stay inside.
    // For `in`, the first hit lies within `continue`, follows a `t` and is passed over.
    if (kRawableKeywords[at - 1] == ' ' && kRawableKeywords[at + name.size()] == ' ') return true;
  }
  return false;
}

bool resolve_field_names(const TokenBuffer& input, const Fields& fields, StrView subject,
                         Display& record, Error& error) {
  const TokenStream& args = record.arguments;
  if (args.empty()) return true;
  // Built apart because `args` refers into the record and is read throughout the loop; a failure
  // leaves the record's arguments as they were.
  TokenStream resolved;
  Builder b(resolved);
  Str binding;
  for (std::uint32_t i = 0; i < args.tokens.size(); ++i) {
    const Token& t = args.tokens[i];
    if (t.kind != TokenKind::Ident) {
      // Any other token is taken for one-character punctuation: only its first character is
      // copied.
      b.punct(args.text_of(i)[0], t.spacing(), t.span);
      continue;
    }
    const bool numbered = (t.flag & kNumberedArgument) != 0;
    if (!field_names::resolve(input, fields, subject, numbered, args.text_of(i),
                              record.format_literal.span, binding, error)) {
      return false;
    }
    b.ident(binding, numbered ? mixed_site_at(t.span) : t.span);
  }
  record.arguments = qm::move(resolved);
  return true;
}

// Gives `Shape::Circle` for a variant, or just `Shape` when `variant` is kNoIndex.
Str subject_name(const TokenBuffer& input, std::uint32_t item, std::uint32_t variant) {
  Str name = ident_text(input, item);
  if (variant != kNoIndex) {
    name += "::";
    name += ident_text(input, variant);
  }
  return name;
}

}  // namespace qm
