// Finding and reading the Rust files named on the command line.
#pragma once

#include <string>
#include <vector>

namespace qmx {

struct SourceFile {
  std::string path;  // as shown to the user; "<stdin>" for standard input
  std::string text;
};

struct SourceProblem {
  std::string path;
  std::string message;
};

// Expands each argument to the files it names, in argument order: a
// directory to its `.rs` files, recursively, in sorted order, skipping
// `target` and hidden directories; "-" to standard input. Every file named
// directly is taken whatever its extension.
std::vector<std::string> collect_paths(const std::vector<std::string>& arguments,
                                       std::vector<SourceProblem>& problems);

// Reads one collected path; false with a problem when it cannot be read.
bool read_source(const std::string& path, SourceFile& out, std::vector<SourceProblem>& problems);

}  // namespace qmx
