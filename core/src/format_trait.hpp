// The format traits that a message's placeholders name. The compiler turns
// a trait it does not know into an error at a position that it computes
// inside the format literal from the literal's value; a message's value is
// not the text under its span (doc comments are trimmed and joined, the
// shorthand rewrites placeholders), so that position can fall inside a
// multi-byte character of the source, and the compiler crashes. The derive
// therefore reports an unknown trait itself, over the whole literal.
#pragma once

#include "format_spec.hpp"

namespace qm {

struct Display;
struct Error;

// Scans the format string [begin, end) as the compiler parses it and returns
// the trait, as written, of the first placeholder whose trait is none of ``,
// `?`, `x?`, `X?`, `x`, `X`, `o`, `b`, `e`, `E`, `p`. The range is empty when
// there is no such placeholder, and also when the string has a syntax fault
// anywhere: the compiler then reports only that fault and never looks at
// traits. Where the scanner cannot tell without Unicode's identifier tables
// whether a character may be part of a trait's name, it takes the character
// as one, so a string that the compiler accepts is always read as it does.
TextRange find_unknown_format_trait(const char* begin, const char* end);

// Whether `record`'s message names an unknown trait (as above); if so,
// `error` becomes "unknown format trait `name`" over the message's literal.
bool has_unknown_format_trait(const Display& record, Error& error);

}  // namespace qm
