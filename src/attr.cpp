#include "attr.hpp"

#include <cstdint>
#include <string_view>

#include "syntax/abort.hpp"
#include "syntax/literal.hpp"

namespace qm {
namespace {

constexpr std::string_view kOverrideFault = "#[quillmark(\"foo\")] must contain string arguments";
constexpr std::string_view kDocFormFault = "not implemented";
constexpr std::string_view kParagraphFault =
    "Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please "
    "consider using block doc comments (/** */) or adding the #[ignore_extra_doc_attributes] "
    "attribute to your type next to the derive";
constexpr std::string_view kMissingEnumDocFault =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the "
    "attribute or add a doc comment to the enum itself.";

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
  std::uint32_t token = kNoIndex;
  std::string value;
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
    if (t.end < end) trailing = true;
    if (t.kind == TokenKind::Group && t.delimiter() == Delimiter::None) {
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

FoundLiteral read_doc(const TokenBuffer& input, const Attribute& attr) {
  FoundLiteral found;
  if (attr.style != Attribute::Style::NameValue ||
      read_single_literal(input, attr.value.begin, attr.value.end, found) != LiteralFault::None) {
    abort_at(input, attr, std::string(kDocFormFault));
  }
  return found;
}

constexpr std::uint32_t kMalformed = 0x110000;

// Decodes the UTF-8 sequence starting at `pos`; `len` receives its length.
// A malformed byte is one character that is no white space, so nothing is
// skipped or read out of bounds.
std::uint32_t decode_at(std::string_view s, std::size_t pos, std::size_t& len) {
  const auto c = static_cast<unsigned char>(s[pos]);
  len = 1;
  if (c < 0x80) return c;
  const std::size_t n = (c & 0xE0) == 0xC0   ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
  if (n == 0) return kMalformed;
  static constexpr std::uint32_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  // Longer encodings of smaller values are not UTF-8.
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::uint32_t cp = c & kLeadBits[n];
  if (s.size() - pos < n) return kMalformed;
  for (std::size_t k = 1; k < n; ++k) {
    const auto cc = static_cast<unsigned char>(s[pos + k]);
    if ((cc & 0xC0) != 0x80) return kMalformed;
    cp = (cp << 6) | (cc & 0x3F);
  }
  if (cp < kSmallest[n]) return kMalformed;
  len = n;
  return cp;
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_start(std::string_view s) {
  while (!s.empty()) {
    std::size_t len = 0;
    if (!is_white_space(decode_at(s, 0, len))) break;
    s.remove_prefix(len);
  }
  return s;
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = s.size() - 1;
    const std::size_t floor = s.size() >= 4 ? s.size() - 4 : 0;
    while (start > floor && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t len = 0;
    const std::uint32_t cp = decode_at(s, start, len);
    if (start + len != s.size() || !is_white_space(cp)) break;
    s.remove_suffix(len);
  }
  return s;
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string_view trim_line(std::string_view line) {
  line = trim(line);
  while (!line.empty() && line.front() == '*') line.remove_prefix(1);
  return trim(line);
}

// One doc attribute's text: its lines trimmed of white space and of the
// `*` decoration of block comments, joined again. Empty means blank.
std::string doc_piece(std::string_view value) {
  std::string joined;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = value.find('\n', start);
    std::string_view line = value.substr(start, lf == std::string_view::npos ? lf : lf - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (start != 0) joined.push_back('\n');
    joined.append(trim_line(line));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return std::string(trim(joined));
}

}  // namespace

void append_tokens(const Display& record, Builder& out) {
  out.ident("write");
  out.punct('!');
  out.group(Delimiter::Parenthesis, [&] {
    out.ident("formatter");
    out.punct(',');
    const FormatLiteral& lit = record.format_literal;
    if (lit.input_token != kNoIndex) {
      out.copy(lit.input_token);
    } else {
      out.string_literal(lit.value, lit.span);
    }
    out.append(record.arguments);
  });
}

void append_tokens(const VariantDisplay& record, Builder& out) {
  if (record.enum_prefix) {
    append_tokens(*record.enum_prefix, out);
    out.punct('?');
    out.punct(';');
    out.ident("write");
    out.punct('!');
    out.group(Delimiter::Parenthesis, [&] {
      out.ident("formatter");
      out.punct(',');
      out.literal("\": \"");
    });
    out.punct('?');
    out.punct(';');
  }
  append_tokens(record.variant, out);
}

AttrsHelper::AttrsHelper(const TokenBuffer& input, const std::vector<Attribute>& attributes)
    : input_(input),
      ignore_extra_doc_attributes_(find_first(input, attributes, "ignore_extra_doc_attributes") !=
                                   nullptr),
      prefix_enum_doc_attributes_(find_first(input, attributes, "prefix_enum_doc_attributes") !=
                                  nullptr) {}

Result<std::optional<Display>> AttrsHelper::display(
    const std::vector<Attribute>& attributes) const {
  if (const Attribute* attr = find_first(input_, attributes, "quillmark")) {
    FoundLiteral lit = read_override(input_, *attr);
    Display record;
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
    if (piece.empty()) {
      if (!ignore_extra_doc_attributes_) abort_at(input_, *attr, std::string(kParagraphFault));
      break;
    }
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
  if (prefix_enum_doc_attributes_) {
    auto enum_display = display(enum_attributes);
    if (!enum_display.ok()) return enum_display.error();
    if (!enum_display.value()) raise_abort(std::string(kMissingEnumDocFault));
    prefix = std::move(enum_display.value());
  }
  auto variant = display(variant_attributes);
  if (!variant.ok()) return variant.error();
  if (!variant.value()) return std::optional<VariantDisplay>();
  return std::optional<VariantDisplay>(
      VariantDisplay{std::move(*variant.value()), std::move(prefix)});
}

}  // namespace qm
