// Printing the derive's output as Rust source text.
#pragma once

#include <string>

#include "syntax/tokens.hpp"

namespace qm::tools {

// One line: tokens separated by single spaces, none after a joint
// punctuation. Copy records print the input subtree they name.
std::string tokens_on_one_line(const qm::TokenStream& output, const qm::TokenBuffer& input);

// Indented lines for a person to read: a line break after `;`, around brace
// blocks, after attributes and after `,` directly inside braces; short brace
// groups without statements stay on one line. Ends with a line feed unless
// the output is empty.
std::string pretty_print(const qm::TokenStream& output, const qm::TokenBuffer& input);

}  // namespace qm::tools
