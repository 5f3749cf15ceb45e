// The names that a message's placeholders read, checked against the fields
// of the item or variant that prints the message.
#pragma once

#include <cstdint>

#include "syntax/str.hpp"

namespace qm {

struct Display;
struct Error;
struct Fields;
struct TokenBuffer;

// The item (and variant) whose fields a message reads: their identifiers'
// input indices, `variant` kNoIndex for a struct.
struct FieldSubject {
  std::uint32_t item;
  std::uint32_t variant;
};

// Checks each argument of `record`, which expand_shorthand wrote, against
// `fields` and rewrites it as the binding that reads it: `{01}` reads the
// unnamed field 1, `{type}` the field `r#type`. False, with `error` at the
// message's literal naming the subject (`Pair`, `Enum::Pair`), for a
// position that names no field, a keyword that names none, and `self`,
// `Self`, `super` or `crate`. A name that simply matches no field is left
// for the compiler to report in the user's words.
bool resolve_field_names(const TokenBuffer& input, const Fields& fields,
                         const FieldSubject& subject, Display& record, Error& error);

// Whether `name` is a keyword of some edition that a raw identifier may
// spell (every keyword but `self`, `Self`, `super`, `crate` and `_`): a field
// of that name is written `r#name`, and a placeholder `{name}` reads it.
bool is_rawable_keyword(StrView name);

// `Name`, or `Name::Variant` when `variant` is an index.
Str subject_name(const TokenBuffer& input, std::uint32_t item, std::uint32_t variant);

}  // namespace qm
