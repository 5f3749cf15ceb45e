#include "workspace.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "glob.hpp"
#include "sources.hpp"
#include "syntax/utf8.hpp"

namespace qm::tools {

namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Where a member pattern's walk stands: a path, and the component of the
// pattern that its name is still to match (`kMatched` once it has matched
// them all).
struct Pending {
  fs::path path;
  std::size_t component;
};
constexpr std::size_t kMatched = static_cast<std::size_t>(-1);

// The walk of cargo's glob over the directory tree, one pattern component
// per level, `**` for any number of levels. A stack of pending paths, each
// directory's entries pushed in reverse order of name, so that matches come
// out in the order of their names.
struct Component {
  GlobPattern pattern;
  std::string text;
};

class MemberWalk {
 public:
  explicit MemberWalk(std::vector<Component> components) : components_(std::move(components)) {}

  std::vector<fs::path> run(const fs::path& root) {
    std::vector<fs::path> out;
    if (components_.empty()) return out;
    push_entries(0, root);
    while (!todo_.empty()) {
      Pending p = std::move(todo_.back());
      todo_.pop_back();
      if (p.component == kMatched) {
        out.push_back(std::move(p.path));
        continue;
      }
      std::size_t k = p.component;
      if (components_[k].pattern.is_recursive()) {
        std::size_t last = k;
        while (last + 1 < components_.size() && components_[last + 1].pattern.is_recursive())
          ++last;
        if (is_dir(p.path)) {
          push_entries(last, p.path);
          if (last + 1 == components_.size()) {
            out.push_back(std::move(p.path));
            continue;
          }
        } else if (last + 1 == components_.size()) {
          continue;
        }
        k = last + 1;
      }
      if (!components_[k].pattern.matches(p.path.filename().string())) continue;
      if (k + 1 == components_.size()) {
        out.push_back(std::move(p.path));
      } else {
        push_entries(k + 1, p.path);
      }
    }
    return out;
  }

 private:
  void accept(std::size_t k, fs::path path) {
    if (k + 1 == components_.size()) {
      todo_.push_back(Pending{std::move(path), kMatched});
    } else {
      push_entries(k + 1, path);
    }
  }

  // The paths under `dir` that component `k` may name.
  void push_entries(std::size_t k, const fs::path& dir) {
    const GlobPattern& pattern = components_[k].pattern;
    if (pattern.is_literal()) {
      // One name, looked up rather than searched for.
      const std::string& name = components_[k].text;
      fs::path next = dir / name;
      std::error_code ec;
      const bool special = name == "." || name == "..";
      if (special ? is_dir(dir) : fs::exists(next, ec)) accept(k, std::move(next));
      return;
    }
    if (!is_dir(dir)) return;
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
      return a.filename().native() > b.filename().native();
    });
    for (fs::path& e : entries) todo_.push_back(Pending{std::move(e), k});
    // The directory's own `.` and `..` are there for a pattern that asks for
    // a leading dot.
    if (components_[k].text[0] != '.') return;
    for (const char* special : {".", ".."}) {
      if (pattern.matches(special)) accept(k, dir / special);
    }
  }

  std::vector<Component> components_;
  std::vector<Pending> todo_;
};

std::string pattern_error(const std::string& whole, const std::string& syntax) {
  std::string out = "could not parse pattern `";
  out += whole;
  out += "`\n\nCaused by:\n  ";
  out += syntax;
  return out;
}

// The directories that a member pattern names under the root, as cargo's
// glob finds them; false, with `error` set as cargo words it, for a
// malformed pattern.
bool expand_member(const fs::path& root, const std::string& member, std::vector<fs::path>& out,
                   std::string& error) {
  if (!has_glob_characters(member)) {
    out.push_back(root / member);
    return true;
  }
  // cargo globs the member's path joined to the root's, so a position in
  // its error counts from the root's start.
  const std::string whole = (root / member).string();
  // cargo globs only a path that is UTF-8, and finds nothing otherwise.
  if (qm::first_invalid_utf8(qm::StrView(whole)) != whole.size()) return true;
  std::string syntax;
  if (!GlobPattern::compile(whole, syntax)) {
    error = pattern_error(whole, syntax);
    return false;
  }
  std::vector<Component> components;
  std::size_t at = 0;
  while (at < member.size()) {
    std::size_t stop = at;
    while (stop < member.size() && !is_path_separator(static_cast<unsigned char>(member[stop]))) {
      ++stop;
    }
    std::string part = member.substr(at, stop - at);
    at = stop + 1;
    if (part.empty()) continue;
    std::optional<GlobPattern> p = GlobPattern::compile(part, syntax);
    if (!p) {
      error = pattern_error(whole, syntax);
      return false;
    }
    components.push_back(Component{std::move(*p), std::move(part)});
  }
  std::vector<fs::path> found = MemberWalk(std::move(components)).run(root);
  out.insert(out.end(), found.begin(), found.end());
  return true;
}

std::string normal(const fs::path& p) { return p.lexically_normal().string(); }

// The members found so far, by the normal form of each manifest's path:
// each path is normalised once, and each lookup is one hash.
using MemberIndex = std::unordered_map<std::string, std::size_t>;

// The `exclude` entries, normalised once for all the members.
std::vector<std::string> normal_excludes(const Manifest& root) {
  std::vector<std::string> out;
  out.reserve(root.exclude.size());
  for (const std::string& e : root.exclude) {
    out.push_back(fs::path(e).lexically_normal().generic_string());
  }
  return out;
}

bool excluded(const Manifest& root, const std::vector<std::string>& excludes, const fs::path& dir) {
  if (excludes.empty()) return false;
  const std::string r = dir.lexically_relative(root.dir).generic_string();
  for (const std::string& x : excludes) {
    if (r == x || (r.size() > x.size() && r.compare(0, x.size(), x) == 0 && r[x.size()] == '/')) {
      return true;
    }
  }
  return false;
}

bool add_members(const Manifest& root, Workspace& out, MemberIndex& index, std::string& error) {
  if (root.has_package) {
    index.emplace(normal(root.path), out.members.size());
    out.members.push_back(root);
  }
  // Manifests read already, also those without a [package].
  std::unordered_set<std::string> seen;
  const std::vector<std::string> excludes = normal_excludes(root);
  for (const std::string& pattern : root.members) {
    std::vector<fs::path> dirs;
    if (!expand_member(root.dir, pattern, dirs, error)) return false;
    for (const fs::path& dir : dirs) {
      if (excluded(root, excludes, dir)) continue;
      fs::path manifest = dir / "Cargo.toml";
      std::string key = normal(manifest);
      if (index.contains(key) || !seen.insert(key).second) continue;
      if (!is_file(manifest)) {
        // cargo refuses a literal member without a manifest; a glob only
        // names the directories that have one.
        if (has_glob_characters(pattern)) continue;
        error = "failed to load manifest for workspace member `" + normal(dir) + "`";
        return false;
      }
      std::optional<Manifest> m = read_manifest(manifest.string(), error);
      if (!m) return false;
      if (!m->has_package) continue;
      index.emplace(std::move(key), out.members.size());
      out.members.push_back(std::move(*m));
    }
  }
  return true;
}

std::optional<std::size_t> member_at(const MemberIndex& index, const fs::path& manifest) {
  auto found = index.find(normal(manifest));
  if (found == index.end()) return std::nullopt;
  return found->second;
}

}  // namespace

bool find_workspace(const std::string& manifest_path, Workspace& out, std::string& error) {
  std::error_code ec;
  fs::path manifest;
  if (!manifest_path.empty()) {
    manifest = fs::absolute(manifest_path, ec);
    if (manifest.filename() != "Cargo.toml") {
      error = "the manifest-path must be a path to a Cargo.toml file";
      return false;
    }
    if (!is_file(manifest)) {
      error = "manifest path `" + manifest_path + "` does not exist";
      return false;
    }
  } else {
    fs::path cwd = fs::current_path(ec);
    manifest = manifest_above(cwd);
    if (manifest.empty()) {
      error = "could not find `Cargo.toml` in `" + cwd.string() + "` or any parent directory";
      return false;
    }
  }
  std::optional<Manifest> found = read_manifest(manifest.string(), error);
  if (!found) return false;
  if (!found->has_package && !found->has_workspace) {
    error = "the manifest at `" + found->path + "` has neither [package] nor [workspace]";
    return false;
  }
  std::optional<Manifest> root;
  if (found->has_workspace) {
    root = *found;
  } else {
    root = workspace_above(fs::path(found->dir).parent_path().string(), error);
    if (!root && !error.empty()) return false;
  }
  if (root) {
    Workspace w;
    w.root = root->dir;
    w.root_manifest = *root;
    MemberIndex index;
    if (!add_members(*root, w, index, error)) return false;
    std::optional<std::size_t> own = member_at(index, found->path);
    if (found->has_package && own) {
      w.selected.push_back(*own);
      out = std::move(w);
      return true;
    }
    if (!found->has_package) {
      for (const std::string& pattern : root->default_members) {
        std::vector<fs::path> dirs;
        if (!expand_member(root->dir, pattern, dirs, error)) return false;
        for (const fs::path& dir : dirs) {
          if (std::optional<std::size_t> k = member_at(index, dir / "Cargo.toml")) {
            w.selected.push_back(*k);
          }
        }
      }
      if (w.selected.empty()) {
        for (std::size_t k = 0; k < w.members.size(); ++k) w.selected.push_back(k);
      }
      out = std::move(w);
      return true;
    }
  }
  // A package of its own, outside any workspace that lists it.
  out = Workspace{};
  out.root = found->dir;
  out.root_manifest = *found;
  out.members.push_back(*found);
  out.selected.push_back(0);
  return true;
}

std::vector<std::string> package_sources(const Workspace& workspace, const Manifest& member,
                                         std::vector<SourceProblem>& problems) {
  fs::path root(workspace.root);
  fs::path dir = fs::path(member.dir).lexically_relative(root);
  std::string shown = dir.empty() || dir == "." ? "." : dir.string();
  const std::size_t problems_before = problems.size();
  std::vector<std::string> found = directory_sources(shown, problems);
  // Paths are shown as the compiler shows them, relative to the root.
  auto without_dot = [](std::string& path) {
    if (path.rfind("./", 0) == 0 || path.rfind(".\\", 0) == 0) path.erase(0, 2);
  };
  for (std::size_t k = problems_before; k < problems.size(); ++k) without_dot(problems[k].path);
  std::vector<std::string> out;
  for (std::string& path : found) {
    // Another package's files are its own to check.
    if (!manifest_above(fs::path(path).parent_path(), shown).empty()) continue;
    without_dot(path);
    out.push_back(std::move(path));
  }
  return out;
}

}  // namespace qm::tools
