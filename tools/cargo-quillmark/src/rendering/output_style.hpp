// How diagnostics are written: the forms of `--message-format` that cargo
// accepts, and whether the human ones are coloured (`--color`,
// `CARGO_TERM_COLOR`, `NO_COLOR`).
#pragma once

#include <cstdint>
#include <string>

namespace qm::tools {

struct MessageFormat {
  enum class Kind : std::uint8_t { Human, Short, Json } kind = Kind::Human;
  // Json only: the form of each message's `rendered` text, and whether the
  // diagnostics are printed in the human form instead of as messages.
  bool short_rendered = false;
  bool ansi_rendered = false;
  bool render_diagnostics = false;
  // Whether the command line named any form.
  bool given = false;
};

enum class ColourChoice : std::uint8_t { Auto, Always, Never };

// Reads one `--message-format` value, a comma-separated list such as
// `json,json-diagnostic-rendered-ansi`, into `format`; the option may be
// given more than once. Empty when the value is usable; otherwise what is
// wrong with it.
std::string add_message_format(MessageFormat& format, const std::string& value);

// `auto`, `always` or `never`; false for anything else.
bool parse_colour_choice(const std::string& value, ColourChoice& out);

// Reads the value of `--color` into `out`: empty when it is usable,
// otherwise what is wrong with it, in cargo's words.
std::string add_colour_flag(const std::string& value, ColourChoice& out);

// Whether diagnostics on standard error are coloured: `--color` when given,
// else `CARGO_TERM_COLOR`, else a terminal without `NO_COLOR`. An unusable
// `CARGO_TERM_COLOR` sets `error` and answers false.
bool colours_standard_error(bool given, ColourChoice flag, std::string& error);

}  // namespace qm::tools
