/*
 * Turns argv into an Options value and an error text. parse_options sorts each word into a path or
 * an option and hands the options to read_option, which tries the two that take a value before it
 * looks up the plain flags. read_option reports how many arguments it used, so that the walk can
 * step over a value. The first error ends the walk; only after a full walk are the options checked
 * against each other and the paths looked for.
 */
#include "options.hpp"

#include <string_view>

namespace qm::tools {

namespace {

// Gives a pointer into `options`, through which the caller sets the flag, or null for an unknown
// name. The match is exact, so `--check=1` finds nothing.
bool* flag_named(Options& options, std::string_view arg) {
  struct Entry {
    std::string_view name;
    bool Options::*flag;
  };
  static constexpr Entry kFlags[] = {
      {"--check", &Options::check},         {"--json", &Options::json},
      {"--all-items", &Options::all_items}, {"--rustfmt", &Options::rustfmt},
      {"--quiet", &Options::quiet},         {"--summary", &Options::summary},
      {"--help", &Options::help},           {"-h", &Options::help},
      {"--version", &Options::version},     {"-V", &Options::version},
  };
  for (const Entry& e : kFlags) {
    if (e.name == arg) return &(options.*e.flag);
  }
  return nullptr;
}

// `--message-format FORM` and `--color WHEN`, also written with `=`: the
// arguments it takes from argv[i], its value too when that is unusable, or
// 0 when argv[i] is neither or its value is missing.
int take_output_option(Options& options, int argc, const char* const* argv, int i,
                       std::string& error) {
  std::string_view arg = argv[i];
  bool format = false;
  for (std::string_view name : {"--message-format", "--color"}) {
    // substr stops at the argument's end, so an argument shorter than the name just compares
    // unequal.
    if (arg.substr(0, name.size()) != name) continue;
    std::string_view rest = arg.substr(name.size());
    // `--colors` leaves "s" here and is no match, while `--color` leaves nothing and
    // `--color=never` leaves "=never".
    if (!rest.empty() && rest[0] != '=') continue;
    format = name == "--message-format";
    int taken = 1;
    std::string value;
    if (!rest.empty()) {
      value = std::string(rest.substr(1));
    } else if (i + 1 < argc && argv[i + 1] != nullptr) {
      // The next argument is the value whatever it looks like: in `--color --json`, "--json" is
      // read as the colour.
      value = argv[i + 1];
      taken = 2;
    } else {
      error = "option '" + std::string(name) + "' needs a value";
      // Zero with `error` set means a missing value; zero with `error` empty means that the
      // argument is neither of these two options.
      return 0;
    }
    if (format) {
      error = add_message_format(options.message_format, value);
    } else {
      error = add_colour_flag(value, options.colour);
    }
    // `--color` sets this even when its value was refused; `--message-format` leaves it as it was.
    options.colour_given = options.colour_given || !format;
    return taken;
  }
  return 0;
}

}  // namespace

// `argv[i]` must not be null, since it is read as a string. `error` must be empty on entry: text
// left in it would end the call before the flags are looked up.
int read_option(Options& options, int argc, const char* const* argv, int i, std::string& error) {
  int taken = take_output_option(options, argc, argv, i, error);
  if (taken > 0 || !error.empty()) return taken;
  bool* flag = flag_named(options, argv[i]);
  if (flag == nullptr) return 0;
  *flag = true;
  return 1;
}

// The JSON messages are diagnostics, so they come with --check, and
// standard output cannot carry them and --json's lines at once.
std::string options_conflict(const Options& options) {
  if (options.message_format.kind != MessageFormat::Kind::Json) return "";
  // When --check is missing as well, this clash is the one that is told.
  if (options.json) return "--message-format json cannot be combined with --json";
  if (!options.check) return "--message-format json needs --check";
  return "";
}

ParsedOptions parse_options(int argc, const char* const* argv) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  bool only_paths = false;
  for (int i = 1; i < argc; ++i) {
    // A null entry becomes an empty word, which is kept as a path, so read_option does not meet a
    // null here.
    std::string_view arg = argv[i] == nullptr ? std::string_view() : argv[i];
    // After `--` every word is a path, even one with a leading dash or a second `--`. A lone `-`
    // is a path before it too.
    if (only_paths || arg == "-" || arg.empty() || arg[0] != '-') {
      options.paths.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_paths = true;
      continue;
    }
    int taken = read_option(options, argc, argv, i, parsed.error);
    // Tested before `taken`, because an unusable value still gives a count above 0.
    if (!parsed.error.empty()) return parsed;
    if (taken == 0) {
      parsed.error = "unknown option '" + std::string(arg) + "'";
      return parsed;
    }
    // The loop's own step covers the option, so only its value is added: for `--color always
    // a.rs`, i goes from 1 to 2 here and the loop moves on to 3.
    i += taken - 1;
  }
  if (parsed.error.empty()) parsed.error = options_conflict(options);
  // Missing paths are told last, so a conflict between options takes precedence.
  if (parsed.error.empty() && !options.help && !options.version && options.paths.empty()) {
    parsed.error = "no input path given";
  }
  return parsed;
}

std::string usage_text() {
  return "Usage: quillmark-expand [OPTIONS] PATH...\n"
         "\n"
         "Shows the code that #[derive(Display)] generates for every struct, enum and\n"
         "union in the given Rust files, and reports each error and abort of the derive\n"
         "at its location. Directories are searched recursively for .rs files, skipping\n"
         "hidden directories and cargo's target/. A PATH of - reads one source from\n"
         "standard input. A file is read once, however often it is named. A named path\n"
         "that is no regular file, and a source above 64 MiB, are refused.\n"
         "\n"
         "Options:\n"
         "  --check       print only diagnostics, and check every message for the\n"
         "                mistakes the compiler would refuse; exit with status 1 if\n"
         "                any item fails or any message has a mistake\n"
         "  --json        print one JSON object per item and line\n"
         "  --all-items   derive on every struct, enum and union, with or without a derive\n"
         "  --rustfmt     format generated code with rustfmt when it is installed\n"
         "  --quiet       print nothing per item\n"
         "  --summary     print counts of files, items and outcomes and the time taken\n"
         "                to standard error\n"
         "  --message-format FORM\n"
         "                human (the default), short, or, with --check, json: one cargo\n"
         "                JSON message per diagnostic on standard output (also\n"
         "                json-diagnostic-short, json-diagnostic-rendered-ansi and\n"
         "                json-render-diagnostics, as cargo takes them)\n"
         "  --color WHEN  colour the diagnostics: auto (on a terminal, unless NO_COLOR is\n"
         "                set), always or never; CARGO_TERM_COLOR is the default\n"
         "  -h, --help    print this help and exit\n"
         "  -V, --version print the version and exit\n"
         "\n"
         "JSON fields: file, line, column (of the item's first token), name (null for a\n"
         "lex error, which belongs to no item), status\n"
         "(ok, error or abort), stage (lex, parse or derive, when not ok, or check for a\n"
         "message mistake that --check found), expansion (the generated tokens on one\n"
         "line, or null), message (or null), and for located failures start and end as\n"
         "{\"line\", \"column\"}, the end being exclusive.\n"
         "With --check, also checks: the item's message mistakes and warnings, each with\n"
         "severity, message, label, start, end and notes.\n"
         "\n"
         "Expansions go to standard output, diagnostics to standard error.\n"
         "\n"
         "Exit status: 0 on success, 1 when --check finds an error, an abort or a message\n"
         "mistake, 2 for wrong usage, an unreadable path, a Cargo.toml that is not TOML\n"
         "or a failed write.\n";
}

}  // namespace qm::tools
