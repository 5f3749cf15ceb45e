// The command line of the previewer.
#pragma once

#include <string>
#include <vector>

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
};

struct ParsedOptions {
  Options options;
  // Empty when the command line is usable; otherwise what is wrong with it.
  std::string error;
};

// Reads argv[1..argc). `--help` and `--version` make a command line usable
// without any path.
ParsedOptions parse_options(int argc, const char* const* argv);

std::string usage_text();

}  // namespace qm::tools
