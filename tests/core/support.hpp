// Helpers shared by the C++ tests: lexing that fails the test instead of
// returning an error, and renderings of token streams as text.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "lex/lex.hpp"
#include "syntax/tokens.hpp"

namespace qm {

// Test messages and failed expectations show the core's strings as text.
std::ostream& operator<<(std::ostream& out, StrView text);
std::ostream& operator<<(std::ostream& out, const Str& text);

}  // namespace qm

namespace qm::test {

// Lexes `source`, or records a failure of the current test with the lexer's
// message and offset and returns an empty result.
LexedSource lex_source(std::string_view source);

// `input` as the host adapter sends it (see lib.h): a literal keeps its text
// only inside a bracket group, and has an empty text elsewhere.
TokenBuffer as_the_adapter_sends(const TokenBuffer& input);

// A stream as text: tokens separated by one space, except after a joint
// punctuation; groups as "( ... )", "[ ... ]", "{ ... }", None-delimited ones
// as "« ... »", an empty group as "()" and so on. Copy records are expanded
// from `input`, whole subtree included.
std::string to_source(const TokenStream& out, const TokenBuffer& input);

// What a span points at: "<call>" or "<mixed>" for the host's spans, else the
// source bytes of the input token's range.
std::string span_text(const LexedSource& lexed, std::string_view source, Span span);

// Every token of `out`, Copy records expanded, as "text@span_text", separated
// by spaces. A group shows as its open delimiter with the group's span and a
// close delimiter without one.
std::string with_spans(const TokenStream& out, const LexedSource& lexed, std::string_view source);

}  // namespace qm::test
