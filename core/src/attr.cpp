/*
 * Turns attribute lists into the display records that the generators print as `write!` calls. The
 * constructor reads the two helper flags from the derived item's attributes, and later display
 * calls consult them. A `quillmark` override wins over doc comments, and a list with neither gives
 * an empty result. Both routes take their string through read_single_literal, store it in a
 * FormatLiteral and finish with expand_shorthand. Malformed attributes leave through raise_abort,
 * not through the Result.
 */
#include "attr.hpp"

#include <cstdint>

#include "doc_text.hpp"
#include "syntax/abort.hpp"
#include "syntax/lang.hpp"
#include "syntax/literal.hpp"
#include "syntax/optional.hpp"
#include "syntax/str.hpp"
#include "syntax/vec.hpp"

namespace qm {

FormatLiteral::FormatLiteral(std::uint32_t input_token, Str value, Span span)
    : input_token(input_token), value(qm::move(value)), span(span) {}
FormatLiteral::FormatLiteral(FormatLiteral&& other) noexcept = default;
FormatLiteral& FormatLiteral::operator=(FormatLiteral&& other) noexcept = default;
FormatLiteral::~FormatLiteral() = default;

Display::Display(Display&& other) noexcept = default;
Display::~Display() = default;

VariantDisplay::VariantDisplay(Display variant, Optional<Display> enum_prefix)
    : variant(qm::move(variant)), enum_prefix(qm::move(enum_prefix)) {}
VariantDisplay::VariantDisplay(VariantDisplay&& other) noexcept = default;
VariantDisplay::~VariantDisplay() = default;

// These match the `extern template` declarations in attr.hpp, which keep other units from
// instantiating the members themselves; removing one here can leave those units with an unresolved
// symbol.
template Optional<Display>::Optional(Optional<Display>&&);
template Optional<VariantDisplay>::Optional(Optional<VariantDisplay>&&);
template Result<Optional<Display>>::~Result();
template Result<Optional<VariantDisplay>>::~Result();

namespace {

bool has_path(const TokenBuffer& input, const Attribute& attr, StrView name) {
  // The index is checked before text_of uses it, so an attribute whose path_ident is kNoIndex
  // matches no name.
  return attr.path_ident != kNoIndex && attr.path_ident < input.size() &&
         input.text_of(attr.path_ident) == name;
}

constexpr StrView kOverrideFault = "#[quillmark(\"foo\")] must contain string arguments";
constexpr StrView kDocFormFault = "not implemented";
constexpr StrView kParagraphFault =
    "Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";
constexpr StrView kMissingEnumDocFault =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
    "attribute or add a doc comment to the enum itself.";

[[noreturn]] void abort_at(const TokenBuffer& input, const Attribute& attr, Str message) {
  raise_abort(qm::move(message), attr.range.begin, last_token(input, attr.range));
}

// A string literal found where a message is read, seen through the
// `None`-delimited groups that `macro_rules!` fragments arrive in.
struct FoundLiteral {
  std::uint32_t token = kNoIndex;
  Str value;
};

enum class LiteralFault { None, NotAString, TrailingTokens };

// Reads [begin, end) as exactly one string literal. The literal is looked
// for first, so a non-literal start is reported before anything after it.
LiteralFault read_single_literal(const TokenBuffer& input, std::uint32_t begin, std::uint32_t end,
                                 FoundLiteral& found) {
  bool trailing = false;
  // Each step enters a group, so this ends within the buffer's size.
  for (;;) {
    if (begin >= end || end > input.size()) return LiteralFault::NotAString;
    const Token& t = input.tokens[begin];
    // A token's `end` is one past its last nested token, so a smaller `end` than the range's means
    // a sibling follows. The flag survives descent: for [5, 8) with a group at 5 ending at 7, it
    // is set, the range becomes [6, 7), and a string at 6 then gives TrailingTokens.
    if (t.end < end) trailing = true;
    if (t.kind == TokenKind::Group && t.delimiter() == Delimiter::None) {
      // Narrows the range to the group's contents. An empty group leaves begin equal to end, which
      // the next pass reports as NotAString.
      end = t.end;
      ++begin;
      continue;
    }
    if (t.kind != TokenKind::Literal) return LiteralFault::NotAString;
    auto value = string_literal_value(input.text_of(begin));
    if (!value) return LiteralFault::NotAString;
    if (trailing) return LiteralFault::TrailingTokens;
    found = FoundLiteral{begin, qm::move(*value)};
    return LiteralFault::None;
  }
}

FoundLiteral read_override(const TokenBuffer& input, const Attribute& attr) {
  if (attr.style != Attribute::Style::List || attr.list_group >= input.size()) {
    abort_at(input, attr, Str(kOverrideFault) + ": expected a delimited argument");
  }
  FoundLiteral found;
  // The range starts just after the group's own token, so an empty argument list is an empty range
  // and reports a missing string literal.
  switch (
      read_single_literal(input, attr.list_group + 1, input.tokens[attr.list_group].end, found)) {
    case LiteralFault::None:
      return found;
    case LiteralFault::NotAString:
      abort_at(input, attr, Str(kOverrideFault) + ": expected a string literal");
    case LiteralFault::TrailingTokens:
      abort_at(input, attr, Str(kOverrideFault) + ": unexpected token after the string literal");
  }
  abort_at(input, attr, Str(kOverrideFault));
}

FoundLiteral read_doc(const TokenBuffer& input, const Attribute& attr) {
  FoundLiteral found;
  // The style is tested first, so the value range is read only for the `name = value` form. Both
  // literal faults share one message here, unlike in read_override.
  if (attr.style != Attribute::Style::NameValue ||
      read_single_literal(input, attr.value.begin, attr.value.end, found) != LiteralFault::None) {
    abort_at(input, attr, Str(kDocFormFault));
  }
  return found;
}

}  // namespace

const Attribute* find_first(const TokenBuffer& input, const Vec<Attribute>& attributes,
                            StrView name) {
  for (const Attribute& attr : attributes) {
    if (has_path(input, attr, name)) return &attr;
  }
  return nullptr;
}

AttrsHelper::AttrsHelper(const TokenBuffer& input, const Vec<Attribute>& attributes)
    : input_(input),
      ignore_extra_doc_attributes_(find_first(input, attributes, "ignore_extra_doc_attributes") !=
                                   nullptr),
      prefix_enum_doc_attributes_(find_first(input, attributes, "prefix_enum_doc_attributes") !=
                                  nullptr) {}

Result<Optional<Display>> AttrsHelper::display(const Vec<Attribute>& attributes) const {
  if (const Attribute* attr = find_first(input_, attributes, "quillmark")) {
    FoundLiteral lit = read_override(input_, *attr);
    Display record;
    // Keeping the token's index lets append_tokens copy the user's literal as written while
    // input_token stays set; the same index serves as the span.
    record.format_literal = FormatLiteral{lit.token, qm::move(lit.value), lit.token};
    record.expand_shorthand();
    return Optional<Display>(qm::move(record));
  }

  Vec<const Attribute*> docs;
  for (const Attribute& attr : attributes) {
    if (has_path(input_, attr, "doc")) docs.push_back(&attr);
  }
  if (docs.empty()) return kNone;

  // The message points at the first doc comment, whatever follows it.
  const Span span = read_doc(input_, *docs.front()).token;

  Str text;
  bool first_piece = true;
  for (const Attribute* attr : docs) {
    const Str piece = doc_piece(read_doc(input_, *attr).value);
    // A blank piece ends the message or aborts. With the ignore flag, "Not found", "", "Details"
    // gives "Not found", and the third attribute is never read here; without it, the abort points
    // at the blank one. A blank first piece under the flag still yields a record, with empty text.
    if (piece.empty()) {
      if (!ignore_extra_doc_attributes_) abort_at(input_, *attr, Str(kParagraphFault));
      break;
    }
    if (!first_piece) text.push_back(' ');
    text += piece;
    first_piece = false;
  }

  Display record;
  // With kNoIndex there is no single token to copy, so append_tokens builds a new literal from the
  // joined text at the first doc comment's span.
  record.format_literal = FormatLiteral{kNoIndex, qm::move(text), span};
  record.expand_shorthand();
  return Optional<Display>(qm::move(record));
}

Result<Optional<VariantDisplay>> AttrsHelper::display_with_input(
    const Vec<Attribute>& enum_attributes, const Vec<Attribute>& variant_attributes) const {
  Optional<Display> prefix;
  // The prefix is resolved before the variant, so an enum without a message aborts even if the
  // variant has none either. The prefix is moved into the result, so each call reads the enum's
  // attributes again.
  if (prefix_enum_doc_attributes_) {
    auto enum_display = display(enum_attributes);
    if (!enum_display.ok()) return enum_display.error();
    if (!enum_display.value()) raise_abort(Str(kMissingEnumDocFault));
    prefix = qm::move(enum_display.value());
  }
  auto variant = display(variant_attributes);
  if (!variant.ok()) return variant.error();
  // A variant without a message gives an empty result, and the prefix is dropped rather than
  // standing in for it.
  if (!variant.value()) return kNone;
  return Optional<VariantDisplay>(VariantDisplay{qm::move(*variant.value()), qm::move(prefix)});
}

}  // namespace qm
