/*
 * Works out the message of a type or variant from its attributes. The constructor reads two
 * switches from the attributes it is given, and they govern every later call. display() takes the
 * first override attribute if there is one and otherwise joins the doc attributes; with neither it
 * returns an empty optional, which is no error. display_with_input() runs display() on the enum,
 * when prefixing is on, and then on the variant. Malformed attributes are not returned as a Result
 * error but raised as an abort, mostly spanning the whole attribute.
 */
#include "attr.hpp"

#include <cstdint>
#include <string_view>

#include "doc_text.hpp"
#include "syntax/abort.hpp"
#include "syntax/literal.hpp"

namespace qm {
namespace {

// read_override puts the particular reason after this text, behind a colon.
constexpr std::string_view kOverrideFault = "#[quillmark(\"foo\")] must contain string arguments";
constexpr std::string_view kDocFormFault = "not implemented";
constexpr std::string_view kParagraphFault =
    "Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";
constexpr std::string_view kMissingEnumDocFault =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
    "attribute or add a doc comment to the enum itself.";

// Both index checks must come before text_of, which is given the index as it stands; an attribute
// without a `path_ident` matches no name.
bool has_path(const TokenBuffer& input, const Attribute& attr, std::string_view name) {
  return attr.path_ident != kNoIndex && attr.path_ident < input.size() &&
         input.text_of(attr.path_ident) == name;
}

const Attribute* find_first(const TokenBuffer& input, const std::vector<Attribute>& attributes,
                            std::string_view name) {
  for (const Attribute& attr : attributes) {
    if (has_path(input, attr, name)) return &attr;
  }
  return nullptr;
}

[[noreturn]] void abort_at(const TokenBuffer& input, const Attribute& attr, std::string message) {
  raise_abort(std::move(message), attr.range.begin, last_token(input, attr.range));
}

// A string literal found where a message is read, seen through the
// `None`-delimited groups that `macro_rules!` fragments arrive in.
struct FoundLiteral {
  // The index of the literal itself, inside whatever groups were entered, so it can serve as a
  // span.
  std::uint32_t token = kNoIndex;
  std::string value;
};

// The two faults are kept apart for read_override, which words them differently; read_doc treats
// them alike.
enum class LiteralFault { None, NotAString, TrailingTokens };

// Reads [begin, end) as exactly one string literal. The literal is looked
// for first, so a non-literal start is reported before anything after it.
LiteralFault read_single_literal(const TokenBuffer& input, std::uint32_t begin, std::uint32_t end,
                                 FoundLiteral& found) {
  // Remembered rather than returned at once, so that the literal is judged first: `(5, x)` is
  // NotAString, `("a", x)` is TrailingTokens. It also keeps tokens seen after an outer group once
  // the range has narrowed to its contents.
  bool trailing = false;
  // Each step enters a group, so this ends within the buffer's size.
  for (;;) {
    // Also the way out for an empty range, such as `()` or an empty group.
    if (begin >= end || end > input.size()) return LiteralFault::NotAString;
    const Token& t = input.tokens[begin];
    if (t.end < end) trailing = true;
    if (t.kind == TokenKind::Group && t.delimiter() == Delimiter::None) {
      // `end` is the index just past a token tree. For a group at 4 with end 6, the next step
      // reads [5, 6), its contents.
      end = t.end;
      ++begin;
      continue;
    }
    if (t.kind != TokenKind::Literal) return LiteralFault::NotAString;
    auto value = string_literal_value(input.text_of(begin));
    if (!value) return LiteralFault::NotAString;
    if (trailing) return LiteralFault::TrailingTokens;
    found = FoundLiteral{begin, std::move(*value)};
    return LiteralFault::None;
  }
}

// Returns only with a literal in hand; every other path aborts, so callers need not check the
// result.
FoundLiteral read_override(const TokenBuffer& input, const Attribute& attr) {
  if (attr.style != Attribute::Style::List || attr.list_group >= input.size()) {
    abort_at(input, attr, std::string(kOverrideFault) + ": expected a delimited argument");
  }
  FoundLiteral found;
  switch (
      read_single_literal(input, attr.list_group + 1, input.tokens[attr.list_group].end, found)) {
    case LiteralFault::None:
      return found;
    case LiteralFault::NotAString:
      abort_at(input, attr, std::string(kOverrideFault) + ": expected a string literal");
    case LiteralFault::TrailingTokens:
      abort_at(input, attr,
               std::string(kOverrideFault) + ": unexpected token after the string literal");
  }
  abort_at(input, attr, std::string(kOverrideFault));
}

// Only the name-value form is read, which is what `///` comments become. Another form that gets
// here, such as `#[doc(hidden)]`, aborts.
FoundLiteral read_doc(const TokenBuffer& input, const Attribute& attr) {
  FoundLiteral found;
  if (attr.style != Attribute::Style::NameValue ||
      read_single_literal(input, attr.value.begin, attr.value.end, found) != LiteralFault::None) {
    abort_at(input, attr, std::string(kDocFormFault));
  }
  return found;
}

}  // namespace

AttrsHelper::AttrsHelper(const TokenBuffer& input, const std::vector<Attribute>& attributes)
    : input_(input),
      ignore_extra_doc_attributes_(find_first(input, attributes, "ignore_extra_doc_attributes") !=
                                   nullptr),
      prefix_enum_doc_attributes_(find_first(input, attributes, "prefix_enum_doc_attributes") !=
                                  nullptr) {}

Result<std::optional<Display>> AttrsHelper::display(
    const std::vector<Attribute>& attributes) const {
  // An override hides the doc attributes completely: they are not even read, so a malformed or
  // blank one does no harm here. Further overrides are ignored.
  if (const Attribute* attr = find_first(input_, attributes, "quillmark")) {
    FoundLiteral lit = read_override(input_, *attr);
    Display record;
    // The literal's token is both the source of the text and its span. Joined doc text comes from
    // no single token, so below the first field is kNoIndex.
    record.format_literal = FormatLiteral{lit.token, std::move(lit.value), lit.token};
    record.expand_shorthand();
    return std::optional<Display>(std::move(record));
  }

  std::vector<const Attribute*> docs;
  for (const Attribute& attr : attributes) {
    if (has_path(input_, attr, "doc")) docs.push_back(&attr);
  }
  if (docs.empty()) return std::optional<Display>();

  // The message points at the first doc comment, whatever follows it.
  const Span span = read_doc(input_, *docs.front()).token;

  std::string text;
  bool first_piece = true;
  for (const Attribute* attr : docs) {
    const std::string piece = doc_piece(read_doc(input_, *attr).value);
    // A blank piece ends the message or aborts, wherever it stands, even last. With the switch on,
    // the pieces `one`, blank, `two` give `one`, and what follows the blank is never read.
    if (piece.empty()) {
      if (!ignore_extra_doc_attributes_) abort_at(input_, *attr, std::string(kParagraphFault));
      break;
    }
    // Separate attributes are joined by one space, so `/// one` and `/// two` give `one two`.
    if (!first_piece) text.push_back(' ');
    text += piece;
    first_piece = false;
  }

  Display record;
  record.format_literal = FormatLiteral{kNoIndex, std::move(text), span};
  record.expand_shorthand();
  return std::optional<Display>(std::move(record));
}

Result<std::optional<VariantDisplay>> AttrsHelper::display_with_input(
    const std::vector<Attribute>& enum_attributes,
    const std::vector<Attribute>& variant_attributes) const {
  std::optional<Display> prefix;
  // The enum comes first, so its missing message aborts whether or not the variant has one.
  if (prefix_enum_doc_attributes_) {
    // This is the full display() lookup, so an override on the enum serves as the prefix as well
    // as a doc comment does.
    auto enum_display = display(enum_attributes);
    if (!enum_display.ok()) return enum_display.error();
    if (!enum_display.value()) raise_abort(std::string(kMissingEnumDocFault));
    prefix = std::move(enum_display.value());
  }
  auto variant = display(variant_attributes);
  if (!variant.ok()) return variant.error();
  // A prefix alone makes no message: a variant without its own yields an empty optional.
  if (!variant.value()) return std::optional<VariantDisplay>();
  return std::optional<VariantDisplay>(
      VariantDisplay{std::move(*variant.value()), std::move(prefix)});
}

}  // namespace qm
