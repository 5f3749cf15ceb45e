/*
 * Hands all the pieces to a single rustfmt child process and returns them formatted in the same
 * order. The pieces go into one temporary file, each under a marker comment; the child reads that
 * file as standard input and writes a second one, which is then cut at the markers again. A failed
 * run or split gives an empty optional, so a caller gets every piece or none.
 */
#include "rustfmt.hpp"

#include "child_process.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

namespace qm::tools {

namespace rustfmt_run {
namespace {

namespace fs = std::filesystem;

// A comment line that rustfmt keeps where it stands between two items.
constexpr std::string_view kMarker = "// quillmark-expand: next item";

// Only makes a name; nothing is created on disk. The counter separates calls in one process that
// read the same clock tick.
fs::path temporary_file(const char* suffix) {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = ".";
  return dir / ("quillmark-expand-" + std::to_string(stamp) + "-" +
                std::to_string(counter.fetch_add(1)) + suffix);
}

// Removes a temporary file however the run ends.
struct Scratch {
  fs::path path;
  explicit Scratch(const char* suffix) : path(temporary_file(suffix)) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    // With an error code, removing a file that was never created does not throw from the
    // destructor.
    std::error_code ec;
    fs::remove(path, ec);
  }
};

bool run_formatter(const std::string& program, const fs::path& input, const fs::path& output,
                   std::chrono::milliseconds limit) {
  ChildSpec spec;
  // Given no file argument, rustfmt formats standard input to standard output.
  spec.argv = {program, "--edition", "2021"};
  spec.stdin_path = input.string();
  spec.stdout_path = output.string();
  spec.stderr_discarded = true;
  ChildProcess child;
  std::string error;
  if (!child.start(spec, error)) return false;
  // A child still running when this returns is killed by its destructor.
  std::optional<int> status = child.wait(limit);
  return status && *status == 0;
}

// The text between the markers, each piece without the blank lines around
// it and ending in one line break.
std::optional<std::vector<std::string>> split_at_markers(const std::string& text,
                                                         std::size_t expected) {
  std::vector<std::string> pieces;
  std::istringstream lines(text);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    std::string_view trimmed(line);
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) {
      trimmed.remove_prefix(1);
    }
    if (trimmed == kMarker) {
      pieces.emplace_back();
      inside = true;
      continue;
    }
    if (!inside) {
      // Text ahead of the first marker belongs to no piece, so the whole result is refused.
      if (!trimmed.empty()) return std::nullopt;
      continue;
    }
    if (line.empty() && pieces.back().empty()) continue;
    pieces.back() += line;
    pieces.back() += '\n';
  }
  // A piece that itself holds a marker line raises the count, say to 3 where 2 were sent; dropping
  // everything avoids pairing text with the wrong piece.
  if (pieces.size() != expected) return std::nullopt;
  for (std::string& piece : pieces) {
    while (piece.size() > 1 && piece[piece.size() - 1] == '\n' && piece[piece.size() - 2] == '\n') {
      piece.pop_back();
    }
    if (piece.empty()) return std::nullopt;
  }
  return pieces;
}

}  // namespace
}  // namespace rustfmt_run

std::optional<std::vector<std::string>> format_with_rustfmt(const std::vector<std::string>& pieces,
                                                            std::chrono::milliseconds limit,
                                                            const std::string& program) {
  using namespace rustfmt_run;
  if (pieces.empty()) return pieces;
  Scratch input(".rs");
  Scratch output(".out");
  {
    // The block closes the stream, which flushes the text before the child opens the file.
    std::ofstream file(input.path, std::ios::binary);
    if (!file) return std::nullopt;
    for (const std::string& piece : pieces) file << kMarker << '\n' << piece << '\n';
    if (!file) return std::nullopt;
  }
  if (!run_formatter(program, input.path, output.path, limit)) return std::nullopt;
  // Declared after both Scratch objects, this stream is destroyed first, so the file is closed
  // before it is removed.
  std::ifstream file(output.path, std::ios::binary);
  std::string formatted((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return split_at_markers(formatted, pieces.size());
}

}  // namespace qm::tools
