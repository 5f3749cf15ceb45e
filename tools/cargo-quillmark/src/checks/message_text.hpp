// A message's text as the attribute reader builds it, with the source
// range that every byte of it came from: through the escapes of a string
// literal, the `///` and `/** */` forms, the trimming and the joining.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "items/find_items.hpp"
#include "lex/lex.hpp"
#include "syntax/parse.hpp"

namespace qm::tools {

struct MappedText {
  std::string text;
  // One per byte of `text`: the bytes of the source file it stands for. A
  // character written as an escape stands for the whole escape; a space or
  // line break that joining put in has an empty range where it was joined.
  std::vector<qm::ByteRange> from;

  void push(char c, qm::ByteRange r) {
    text.push_back(c);
    from.push_back(r);
  }
  // The source range of text bytes [begin, end), or an empty range at
  // `begin`'s source when the range is empty.
  qm::ByteRange source_of(std::size_t begin, std::size_t end) const;
};

// The value of the string literal whose source is `file_text[literal]`,
// mapped; nothing when it is no ordinary or raw string literal.
std::optional<MappedText> map_string_literal(std::string_view file_text, qm::ByteRange literal);

// The file text and tokens that an item's input came from.
struct ItemSource {
  std::string_view text;
  const qm::LexedSource& file;
  const ItemInput& input;
};

// The message that the reader makes of `attrs` (the override, or the doc
// attributes with the reader's rules), before the shorthand expansion.
// Nothing when there is no message, or when a part of it cannot be traced
// to the source (a macro-made literal, for instance).
std::optional<MappedText> message_of(const ItemSource& source, const qm::Vec<qm::Attribute>& attrs,
                                     bool ignore_extra_doc_attributes);

}  // namespace qm::tools
