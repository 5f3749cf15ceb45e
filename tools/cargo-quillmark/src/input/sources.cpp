/*
 * Turns command line arguments into a list of source paths and reads those paths one at a time.
 * collect_paths expands directories through collect_directory and then drops repeats;
 * directory_sources offers the same walk for a single directory. read_source takes one path of the
 * result, with `-` for standard input, and limits its size through read_stream. Failures do not
 * stop the work: they are added to the caller's `problems`, and the remaining paths go on.
 */
#include "sources.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace qm::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStdinName = "<stdin>";

// Cargo's build directory, beside a package's manifest or marked as a
// cache; a module directory that happens to be called `target` is read.
bool is_build_directory(const fs::path& dir) {
  std::error_code ec;
  return fs::exists(dir.parent_path() / "Cargo.toml", ec) || fs::exists(dir / "CACHEDIR.TAG", ec);
}

// Asked of directories met during a walk, not of the one it starts from, so a hidden directory or
// a `target` named by the user is still read.
bool is_skipped_directory(const fs::path& dir) {
  std::string name = dir.filename().string();
  return (!name.empty() && name[0] == '.') || (name == "target" && is_build_directory(dir));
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
      // is_directory follows links, hence the second test. A link to a regular `.rs` file is still
      // taken, because is_regular_file follows it too.
      if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec)) {
        if (!is_skipped_directory(entry.path())) pending.push_back(entry.path());
      } else if (entry.path().extension() == ".rs" && entry.is_regular_file(type_ec)) {
        found.push_back(entry.path().string());
      }
    }
    // A failed increment also makes the iterator equal to the end, so the error shows up here; the
    // files found before it are kept.
    if (ec) problems.push_back({dir.string(), ec.message()});
  }
  // Directory iteration has no specified order. Sorting just this root's files keeps the order of
  // the arguments.
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace

std::vector<std::string> directory_sources(const std::string& dir,
                                           std::vector<SourceProblem>& problems) {
  std::vector<std::string> out;
  collect_directory(dir, out, problems);
  return out;
}

std::vector<std::string> collect_paths(const std::vector<std::string>& arguments,
                                       std::vector<SourceProblem>& problems) {
  std::vector<std::string> collected;
  for (const std::string& arg : arguments) {
    if (arg == "-") {
      collected.push_back(arg);
      continue;
    }
    std::error_code ec;
    fs::file_status status = fs::status(arg, ec);
    if (ec || !fs::exists(status)) {
      problems.push_back({arg, ec ? ec.message() : "No such file or directory"});
    } else if (fs::is_directory(status)) {
      // The two counts tell a directory without sources from one that could not be read, which
      // already has its own problem.
      const std::size_t before = collected.size();
      const std::size_t problems_before = problems.size();
      collect_directory(arg, collected, problems);
      if (collected.size() == before && problems.size() == problems_before) {
        problems.push_back({arg, "no .rs file in this directory"});
      }
    } else {
      collected.push_back(arg);
    }
  }
  // A file named twice, directly or through directories that overlap, is
  // read once, where it first comes.
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (std::string& path : collected) {
    std::error_code ec;
    // `src/a.rs` and `src/../src/a.rs` share one key, while the result keeps the first spelling.
    // `-` is left unresolved, so it is not confused with a file of that name.
    fs::path key = path == "-" ? fs::path("-") : fs::weakly_canonical(path, ec);
    // A path that cannot be resolved is compared as it was written.
    if (ec) key = path;
    if (seen.insert(key.string()).second) out.push_back(std::move(path));
  }
  return out;
}

namespace {

std::string size_limit_problem() {
  // The limit is 64 << 20 bytes, so shifting back by 20 gives 64.
  return "larger than the limit of " + std::to_string(kMaxSourceBytes >> 20) + " MiB";
}

// Reads at most one byte past the limit, so that an endless stream ends.
bool read_stream(std::FILE* in, std::string& text, std::string& problem) {
  char chunk[1 << 16];
  // The loop still runs when the size equals the limit, because it takes a further read to tell a
  // source that just fits from a longer one. `text` is appended to, so it should come in empty.
  while (text.size() <= kMaxSourceBytes) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, in);
    text.append(chunk, n);
    // A short read means the end or an error; ferror below tells which.
    if (n < sizeof chunk) break;
  }
  if (std::ferror(in) != 0) {
    problem = std::strerror(errno);
    return false;
  }
  if (text.size() > kMaxSourceBytes) {
    problem = size_limit_problem();
    return false;
  }
  return true;
}

}  // namespace

bool read_source(const std::string& path, SourceFile& out, std::vector<SourceProblem>& problems) {
  std::string problem;
  if (path == "-") {
    out.path = kStdinName;
#ifdef _WIN32
    // In text mode Windows would turn CR LF into LF and take Ctrl-Z for the end of the input.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    if (read_stream(stdin, out.text, problem)) return true;
    problems.push_back({kStdinName, problem});
    return false;
  }
  out.path = path;
  std::error_code ec;
  // Checked before opening, since opening a named pipe could wait for a writer. When the status
  // itself fails, fopen below gives the reason.
  const fs::file_status status = fs::status(path, ec);
  if (!ec && !fs::is_regular_file(status)) {
    problems.push_back({path, "not a regular file"});
    return false;
  }
  // This spares reading a file already known to be too large. read_stream counts again, as the
  // size may be unknown here or grow in the meantime.
  const std::uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > kMaxSourceBytes) {
    problems.push_back({path, size_limit_problem()});
    return false;
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    problems.push_back({path, std::strerror(errno)});
    return false;
  }
  const bool read = read_stream(in, out.text, problem);
  std::fclose(in);
  if (!read) problems.push_back({path, problem});
  return read;
}

}  // namespace qm::tools
