/*
 * Interprets the options and environment variables that decide the look of diagnostics.
 * `add_message_format` accumulates into one `MessageFormat` over repeated options, with `given`
 * telling a chosen kind from the default. The colour choice is parsed by one function for both the
 * flag and the environment, and `colours_standard_error` settles it into a yes or no.
 */
#include "output_style.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qm::tools {

namespace {

bool standard_error_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

// An unset variable and an empty one look the same to callers.
std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::string add_message_format(MessageFormat& format, const std::string& value) {
  std::size_t at = 0;
  // The bound includes the end, so an empty value or a trailing comma yields one empty word, which
  // is refused: after `json,` the second round starts at 5, the size of the value.
  while (at <= value.size()) {
    std::size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    std::string_view word = std::string_view(value).substr(at, comma - at);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    at = comma + 1;
    // The `json-` words leave this default in place, so each of them selects JSON without a
    // separate `json`.
    MessageFormat::Kind kind = MessageFormat::Kind::Json;
    if (word == "human") {
      kind = MessageFormat::Kind::Human;
    } else if (word == "short") {
      kind = MessageFormat::Kind::Short;
    } else if (word == "json-diagnostic-short") {
      format.short_rendered = true;
    } else if (word == "json-diagnostic-rendered-ansi") {
      format.ansi_rendered = true;
    } else if (word == "json-render-diagnostics") {
      format.render_diagnostics = true;
    } else if (word != "json") {
      return "invalid message format specifier: `" + std::string(word) +
             "` (expected human, short, json, json-diagnostic-short, "
             "json-diagnostic-rendered-ansi or json-render-diagnostics)";
    }
    // Repeating a kind is accepted, while `human,json` is refused at its second word. On an error
    // `format` keeps what the earlier words set.
    if (format.given && format.kind != kind) {
      return "cannot specify two kinds of `message-format` arguments";
    }
    format.kind = kind;
    format.given = true;
  }
  return "";
}

bool parse_colour_choice(const std::string& value, ColourChoice& out) {
  if (value == "auto") {
    out = ColourChoice::Auto;
  } else if (value == "always") {
    out = ColourChoice::Always;
  } else if (value == "never") {
    out = ColourChoice::Never;
  } else {
    return false;
  }
  return true;
}

std::string add_colour_flag(const std::string& value, ColourChoice& out) {
  if (parse_colour_choice(value, out)) return "";
  return "argument for --color must be auto, always, or never, but found `" + value + "`";
}

bool colours_standard_error(bool given, ColourChoice flag, std::string& error) {
  ColourChoice choice = flag;
  if (!given) {
    std::string_view env = environment("CARGO_TERM_COLOR");
    if (!env.empty() && !parse_colour_choice(std::string(env), choice)) {
      error =
          "CARGO_TERM_COLOR must be auto, always or never, but found `" + std::string(env) + "`";
      return false;
    }
  }
  // An explicit always or never wins over everything below; only auto looks at `NO_COLOR`, `TERM`
  // and the terminal.
  if (choice != ColourChoice::Auto) return choice == ColourChoice::Always;
  if (!environment("NO_COLOR").empty()) return false;
  if (environment("TERM") == "dumb") return false;
  return standard_error_is_terminal();
}

}  // namespace qm::tools
