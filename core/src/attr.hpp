// The attribute reader and the display records it hands to the generators.
#pragma once

#include <cstdint>

#include "syntax/error.hpp"
#include "syntax/lang.hpp"
#include "syntax/optional.hpp"
#include "syntax/parse.hpp"
#include "syntax/quote.hpp"
#include "syntax/str.hpp"
#include "syntax/tokens.hpp"
#include "syntax/vec.hpp"

namespace qm {

// The records below define their moves and destructors once, in attr.cpp:
// as an aggregate's implicit members they were compiled again in every unit
// that reads attributes or generates from their records.

// The format string of a `write!` call: either an input string literal kept
// exactly as written, or a new one built from a value.
struct FormatLiteral {
  QM_INLINE constexpr FormatLiteral() noexcept {}
  FormatLiteral(std::uint32_t input_token, Str value, Span span);
  FormatLiteral(FormatLiteral&& other) noexcept;
  FormatLiteral& operator=(FormatLiteral&& other) noexcept;
  ~FormatLiteral();

  // The input literal token, when the message is that token unchanged.
  std::uint32_t input_token = kNoIndex;
  // The literal's value (also cached for an input token).
  Str value;
  Span span = kCallSite;
};

// On an argument's identifier, inside the core only: the argument of a
// numbered placeholder, so that `{0}` and a field named `_0` stay apart
// until resolve_field_names writes the binding's name. Never output.
inline constexpr std::uint8_t kNumberedArgument = 2;

struct Display {
  QM_INLINE constexpr Display() noexcept {}
  Display(Display&& other) noexcept;
  ~Display();

  FormatLiteral format_literal;
  // `,` ident pairs, every token at the literal's span.
  TokenStream arguments;

  // Rewrites `{name}` and `{0}` into positional placeholders with arguments,
  // or leaves the record untouched when the message does not fit the
  // shorthand. The arguments still need resolve_field_names before output.
  // Defined in fmt.cpp.
  void expand_shorthand();
};

struct VariantDisplay {
  VariantDisplay(Display variant, Optional<Display> enum_prefix);
  VariantDisplay(VariantDisplay&& other) noexcept;
  ~VariantDisplay();

  Display variant;
  Optional<Display> enum_prefix;
};

// Compiled once, in attr.cpp, for the reader and the generators.
extern template Optional<Display>::Optional(Optional<Display>&&);
extern template Optional<VariantDisplay>::Optional(Optional<VariantDisplay>&&);
extern template Result<Optional<Display>>::~Result();
extern template Result<Optional<VariantDisplay>>::~Result();

// `write!(formatter, "...", args...)`.
void append_tokens(const Display& record, Builder& out);
// The prefix's write, `?;`, `write!(formatter, ": ")?;`, then the variant's.
void append_tokens(const VariantDisplay& record, Builder& out);

// The first of `attributes` whose path is the one identifier `name`, or null.
const Attribute* find_first(const TokenBuffer& input, const Vec<Attribute>& attributes,
                            StrView name);

class AttrsHelper {
 public:
  // Reads the helper flags of the derived item's own attributes.
  AttrsHelper(const TokenBuffer& input, const Vec<Attribute>& attributes);

  bool ignore_extra_doc_attributes() const { return ignore_extra_doc_attributes_; }
  bool prefix_enum_doc_attributes() const { return prefix_enum_doc_attributes_; }

  // The record of one attribute list, or nothing when it has neither an
  // override nor a doc attribute. Malformed attributes abort.
  Result<Optional<Display>> display(const Vec<Attribute>& attributes) const;
  Result<Optional<VariantDisplay>> display_with_input(
      const Vec<Attribute>& enum_attributes, const Vec<Attribute>& variant_attributes) const;

 private:
  const TokenBuffer& input_;
  bool ignore_extra_doc_attributes_ = false;
  bool prefix_enum_doc_attributes_ = false;
};

}  // namespace qm
