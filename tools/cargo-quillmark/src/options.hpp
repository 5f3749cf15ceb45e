// The command line of the previewer.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "input/sources.hpp"
#include "rendering/cargo_package.hpp"
#include "rendering/output_style.hpp"

namespace qm::tools {

struct Options {
  bool check = false;
  bool json = false;
  bool all_items = false;
  bool rustfmt = false;
  bool quiet = false;
  bool summary = false;
  bool help = false;
  bool version = false;
  MessageFormat message_format;
  ColourChoice colour = ColourChoice::Auto;
  bool colour_given = false;
  // In command-line order; "-" stands for standard input.
  std::vector<std::string> paths;
  // The name that the tool's own errors begin with: the previewer's, or
  // the cargo subcommand's when it runs the previewer's checks.
  std::string program = "quillmark-expand";
  // Handed down by `cargo quillmark`, which has read the workspace and
  // walked its packages: each file's package, by path, and the problems of
  // the walk, told as those of unreadable paths are.
  std::map<std::string, CargoPackage> packages;
  std::vector<SourceProblem> walk_problems;
};

struct ParsedOptions {
  Options options;
  // Empty when the command line is usable; otherwise what is wrong with it.
  std::string error;
};

// Reads the option at argv[i], one of the previewer's flags, or
// `--message-format FORM` or `--color WHEN` (also written with `=`), into
// `options`: how many arguments it took, its value's included when that is
// unusable (`error` then says why), or 0 when argv[i] is no option of the
// previewer's or lacks its value (`error` set).
int read_option(Options& options, int argc, const char* const* argv, int i, std::string& error);

// What is wrong with the options taken together, or empty.
std::string options_conflict(const Options& options);

// Reads argv[1..argc). `--help` and `--version` make a command line usable
// without any path.
ParsedOptions parse_options(int argc, const char* const* argv);

std::string usage_text();

}  // namespace qm::tools
