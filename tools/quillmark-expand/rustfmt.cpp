/*
 * Formats code by running rustfmt through the shell and reading what it prints. The code travels
 * through a temporary file, since popen's pipe is used here only for reading. The result reaches
 * `out` only after the child has succeeded and the temporary file's removal has been tried.
 */
#include "rustfmt.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#define QMX_POPEN _popen
#define QMX_PCLOSE _pclose
#define QMX_NULL_DEVICE "NUL"
#else
#define QMX_POPEN popen
#define QMX_PCLOSE pclose
#define QMX_NULL_DEVICE "/dev/null"
#endif

namespace qmx {

namespace {

std::filesystem::path temporary_file() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = ".";
  // The counter separates calls that read the same clock tick within one process.
  return dir / ("quillmark-expand-" + std::to_string(stamp) + "-" +
                std::to_string(counter.fetch_add(1)) + ".rs");
}

}  // namespace

bool format_with_rustfmt(std::string_view code, std::string& out) {
  std::filesystem::path input = temporary_file();
  {
    // Leaving this block closes the stream, flushing the text before the shell opens the file.
    std::ofstream file(input, std::ios::binary);
    if (!file) return false;
    file.write(code.data(), static_cast<std::streamsize>(code.size()));
    if (!file) return false;
  }
  // The path is ours and holds no quote, so plain quoting is enough.
  std::string command = "rustfmt --edition 2021 < \"" + input.string() + "\" 2>" QMX_NULL_DEVICE;
  std::string formatted;
  bool ok = false;
  if (std::FILE* pipe = QMX_POPEN(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) formatted.append(chunk, n);
    // Empty output counts as failure, so empty `code` returns false.
    ok = QMX_PCLOSE(pipe) == 0 && !formatted.empty();
  }
  std::error_code ec;
  std::filesystem::remove(input, ec);
  if (ok) out = std::move(formatted);
  return ok;
}

}  // namespace qmx
