#include "rustfmt.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <stdio.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Not every C library declares it.
extern char** environ;  // NOLINT(readability-redundant-declaration)
#endif

namespace qmx {

namespace rustfmt_run {
namespace {

namespace fs = std::filesystem;

// A comment line that rustfmt keeps where it stands between two items.
constexpr std::string_view kMarker = "// quillmark-expand: next item";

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
    std::error_code ec;
    fs::remove(path, ec);
  }
};

#ifdef _WIN32
bool run_formatter(const std::string& program, const fs::path& input, const fs::path& output,
                   std::chrono::milliseconds) {
  // The paths are ours and hold no quote, so plain quoting is enough.
  std::string command =
      program + " --edition 2021 < \"" + input.string() + "\" > \"" + output.string() + "\" 2>NUL";
  std::FILE* pipe = _popen(command.c_str(), "r");
  return pipe != nullptr && _pclose(pipe) == 0;
}
#else
bool run_formatter(const std::string& program, const fs::path& input, const fs::path& output,
                   std::chrono::milliseconds limit) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string edition_flag = "--edition";
  std::string edition = "2021";
  std::string name = program;
  char* argv[] = {name.data(), edition_flag.data(), edition.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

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
      if (!trimmed.empty()) return std::nullopt;
      continue;
    }
    if (line.empty() && pieces.back().empty()) continue;
    pieces.back() += line;
    pieces.back() += '\n';
  }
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
    std::ofstream file(input.path, std::ios::binary);
    if (!file) return std::nullopt;
    for (const std::string& piece : pieces) file << kMarker << '\n' << piece << '\n';
    if (!file) return std::nullopt;
  }
  if (!run_formatter(program, input.path, output.path, limit)) return std::nullopt;
  std::ifstream file(output.path, std::ios::binary);
  std::string formatted((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return split_at_markers(formatted, pieces.size());
}

}  // namespace qmx
