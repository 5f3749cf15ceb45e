/*
 * Turns command line arguments into a list of paths, then loads them one at a time. Both steps
 * append failures to the caller's `problems` and leave it to the caller whether to go on. "-"
 * passes through the list unchanged and becomes standard input only when read.
 */
#include "sources.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace qmx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStdinName = "<stdin>";

// Tested on subdirectories only, so a `target` named as an argument is still searched.
bool is_skipped_directory(const fs::path& dir) {
  std::string name = dir.filename().string();
  return name == "target" || (!name.empty() && name[0] == '.');
}

// Iterative, so that a deep or cyclic tree costs no stack; symlinked
// directories are not followed for the same reason.
void collect_directory(const fs::path& root, std::vector<std::string>& out,
                       std::vector<SourceProblem>& problems) {
  std::vector<fs::path> pending{root};
  std::vector<std::string> found;
  while (!pending.empty()) {
    fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    const fs::directory_iterator end;
    if (ec) {
      problems.push_back({dir.string(), ec.message()});
      continue;
    }
    for (; it != end; it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      std::error_code type_ec;
      if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec)) {
        if (!is_skipped_directory(entry.path())) pending.push_back(entry.path());
      } else if (entry.path().extension() == ".rs" && entry.is_regular_file(type_ec)) {
        found.push_back(entry.path().string());
      }
    }
    // A failed increment makes `it` the end iterator, which stops the loop; files found before
    // that are kept.
    if (ec) problems.push_back({dir.string(), ec.message()});
  }
  // Directory iteration order is unspecified. Sorting `found` rather than `out` keeps argument
  // order: `b a` lists b/c.rs, b/z.rs, then a/x.rs.
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace

// Nothing is deduplicated: a file named both directly and through its directory appears twice.
std::vector<std::string> collect_paths(const std::vector<std::string>& arguments,
                                       std::vector<SourceProblem>& problems) {
  std::vector<std::string> out;
  for (const std::string& arg : arguments) {
    if (arg == "-") {
      out.push_back(arg);
      continue;
    }
    std::error_code ec;
    fs::file_status status = fs::status(arg, ec);
    if (ec || !fs::exists(status)) {
      problems.push_back({arg, ec ? ec.message() : "No such file or directory"});
    } else if (fs::is_directory(status)) {
      collect_directory(arg, out, problems);
    } else {
      out.push_back(arg);
    }
  }
  return out;
}

// On failure `out.path` is already set, while `out.text` keeps its former value.
bool read_source(const std::string& path, SourceFile& out, std::vector<SourceProblem>& problems) {
  if (path == "-") {
    out.path = kStdinName;
    out.text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  out.path = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problems.push_back({path, std::strerror(errno)});
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // `in` is tested rather than `text`, because inserting an empty file sets failbit on `text`;
  // such a file gives an empty string and true.
  if (in.bad()) {
    problems.push_back({path, "read failed"});
    return false;
  }
  out.text = std::move(text).str();
  return true;
}

}  // namespace qmx
