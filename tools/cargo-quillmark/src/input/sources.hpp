// Finding and reading the Rust files named on the command line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qm::tools {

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
// hidden directories and cargo's `target` (beside a `Cargo.toml`, or
// holding a `CACHEDIR.TAG`); "-" to standard input. Every file named
// directly is taken whatever its extension. A file reached twice comes once,
// where it first comes; a directory without a `.rs` file is a problem.
std::vector<std::string> collect_paths(const std::vector<std::string>& arguments,
                                       std::vector<SourceProblem>& problems);

// The `.rs` files under the directory `dir`, as collect_paths walks a
// directory, with the problems of the walk; none is no problem.
std::vector<std::string> directory_sources(const std::string& dir,
                                           std::vector<SourceProblem>& problems);

// The largest source read, far above any hand-written file: the previewer
// is no tool for reading whatever a path or a pipe hands it.
constexpr std::size_t kMaxSourceBytes = std::size_t{64} << 20;

// Reads one collected path; false with a problem when it cannot be read,
// is not a regular file (standard input excepted) or exceeds the limit.
bool read_source(const std::string& path, SourceFile& out, std::vector<SourceProblem>& problems);

}  // namespace qm::tools
