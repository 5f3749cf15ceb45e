#include "cargo_subcommand.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cargo_check.hpp"
#include "diagnostics/char_width.hpp"
#include "input/workspace.hpp"
#include "members.hpp"
#include "options.hpp"
#include "run.hpp"

namespace qm::tools {

namespace {

constexpr const char* kUsage =
    "Checks the messages of #[derive(Display)] in a cargo package\n"
    "\n"
    "Usage: cargo quillmark [OPTIONS]\n"
    "       cargo quillmark check [ARGS]...\n"
    "       cargo quillmark clippy [ARGS]...\n"
    "\n"
    "`check` and `clippy` run `cargo check` or `cargo clippy` with ARGS and add\n"
    "these checks to the compiler's diagnostics, each mistake once, at its\n"
    "characters, in the --message-format that ARGS ask for.\n"
    "\n"
    "Reads every .rs file of the package (the directory of the nearest Cargo.toml\n"
    "upward, skipping target/, hidden directories and other packages) and reports\n"
    "each message mistake that the compiler would refuse, at its character, and\n"
    "each item that the derive would refuse.\n"
    "\n"
    "Options:\n"
    "      --manifest-path PATH    the package's Cargo.toml\n"
    "      --workspace             check every member of the workspace\n"
    "  -p, --package SPEC          check the workspace member SPEC names: NAME,\n"
    "                              NAME@VERSION or a glob (repeatable)\n"
    "      --message-format FORM   human (the default), short, json,\n"
    "                              json-diagnostic-short, json-diagnostic-rendered-ansi\n"
    "                              or json-render-diagnostics, as cargo takes them\n"
    "      --color WHEN            auto, always or never (CARGO_TERM_COLOR, NO_COLOR)\n"
    "      --summary               print the counts of files, items and mistakes\n"
    "  -q, --quiet                 print no diagnostics; only the exit status tells\n"
    "      --all-items             check every struct, enum and union, derived or not\n"
    "  -h, --help                  print this help and exit\n"
    "  -V, --version               print the version and exit\n"
    "\n"
    "Diagnostics go to standard error, JSON messages to standard output.\n"
    "Exit status: 0 when every message is sound, 101 on an error, 1 for wrong usage.\n";

struct CargoOptions {
  std::string manifest_path;
  bool workspace = false;
  std::vector<std::string> packages;
  bool help = false;
  bool version = false;
  // The checks' own options, read as the previewer reads them.
  Options run;
  // The first of them that the previewer would refuse: told once cargo's
  // own options are known to be usable.
  std::string run_error;
};

// Takes cargo's options, and the previewer's into `out.run`.
bool read_cargo_options(int argc, char** argv, CargoOptions& out, std::string& error) {
  int i = 1;
  // cargo runs `cargo-quillmark quillmark ARGS...`.
  if (i < argc && argv[i] != nullptr && std::string_view(argv[i]) == "quillmark") ++i;
  for (; i < argc; ++i) {
    std::string arg = argv[i] == nullptr ? "" : argv[i];
    auto value = [&](const std::string& name, std::string& into) {
      if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        into = arg.substr(name.size() + 1);
        return true;
      }
      if (arg != name) return false;
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        error = "a value is required for '" + name + " <VALUE>' but none was supplied";
        return true;
      }
      into = argv[++i];
      return true;
    };
    std::string package;
    if (value("--manifest-path", out.manifest_path)) continue;
    if (value("--package", package) || value("-p", package)) {
      if (!package.empty()) out.packages.push_back(package);
      continue;
    }
    if (arg == "--workspace" || arg == "--all") {
      out.workspace = true;
    } else if (arg == "-h" || arg == "--help") {
      out.help = true;
    } else if (arg == "-V" || arg == "--version") {
      out.version = true;
    } else if (arg == "-q") {
      out.run.quiet = true;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-" && arg != "--") {
      std::string run_error;
      int taken = read_option(out.run, argc, argv, i, run_error);
      if (taken == 0 && run_error.empty()) run_error = "unknown option '" + arg + "'";
      if (out.run_error.empty()) out.run_error = run_error;
      if (taken > 0) i += taken - 1;
    } else {
      error = "unexpected argument '" + arg + "' found";
    }
    if (!error.empty()) return false;
  }
  return error.empty();
}

}  // namespace

namespace {

// The messages quote what the user gave (arguments, paths), which reach
// the terminal escaped.
int usage_error(const std::string& message) {
  std::fprintf(stderr,
               "error: %s\n\nUsage: cargo quillmark [OPTIONS]\n\nFor more information, try "
               "'--help'.\n",
               shown_lines(message).c_str());
  return 1;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", shown_lines(message).c_str());
  return 101;
}

int run_cargo(int argc, char** argv, const char* version) {
  // `check` and `clippy` run cargo's own, with the checks merged in.
  int first = argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == "quillmark" ? 2 : 1;
  if (first < argc && argv[first] != nullptr) {
    std::string_view word = argv[first];
    if (word == "check" || word == "clippy") {
      return run_cargo_check(argv[first], argc - first - 1, argv + first + 1, version);
    }
  }
  CargoOptions cargo;
  // The checks are what the subcommand runs: `--message-format json` is
  // theirs to take.
  cargo.run.check = true;
  std::string error;
  if (!read_cargo_options(argc, argv, cargo, error)) return usage_error(error);
  if (cargo.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cargo.version) {
    std::printf("cargo-quillmark %s\n", version);
    return 0;
  }
  if (cargo.run_error.empty()) cargo.run_error = options_conflict(cargo.run);
  if (!cargo.run_error.empty()) return usage_error(cargo.run_error);

  Workspace workspace;
  if (!find_workspace(cargo.manifest_path, workspace, error)) return fail(error);
  std::vector<std::size_t> chosen;
  if (!choose_members(workspace, cargo.workspace, cargo.packages, {}, chosen, error)) {
    return fail(error);
  }
  Options& options = cargo.run;
  options.program = "cargo-quillmark";
  if (!hand_down_members(workspace, chosen, options, error)) return fail(error);
  int status = run_with_options(options, version);
  return status == 0 ? 0 : 101;
}

}  // namespace

}  // namespace qm::tools

extern "C" int quillmark_cargo_main(int argc, char** argv, const char* version) {
  try {
    return qm::tools::run_cargo(argc, argv, version);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: internal error of cargo-quillmark: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "error: internal error of cargo-quillmark\n");
  }
  return 101;
}
