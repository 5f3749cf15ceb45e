/*
 * Finds the manifest a command applies to, loads the workspace around it and lists the source
 * files of a member. find_workspace reads the starting manifest, settles which manifest is the
 * root, lets add_members expand the member patterns, and then picks the selected members.
 * `selected` holds indexes into `members`, so that list must not be reordered afterwards.
 * package_sources then works on one member of the finished workspace.
 */
#include "workspace.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "sources.hpp"

namespace qmx {

namespace fs = std::filesystem;

namespace {

// A path that cannot be examined counts as no file, since the error code is dropped.
bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A glob of one path component: `*` and `?`, as cargo's members take.
bool matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    // Tries each possible length for the star, zero included. For `c*s` against `crates`, the star
    // faces `rates` and succeeds at k = 4, which leaves `s` for `s`.
    for (std::size_t k = 0; k <= name.size(); ++k) {
      if (matches(pattern.substr(1), name.substr(k))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && pattern[0] != name[0]) return false;
  return matches(pattern.substr(1), name.substr(1));
}

// The directories that a member pattern names, under the root.
std::vector<fs::path> expand_member(const fs::path& root, const std::string& pattern) {
  std::vector<fs::path> dirs{root};
  for (const fs::path& part : fs::path(pattern)) {
    std::string name = part.string();
    std::vector<fs::path> next;
    bool wild = name.find_first_of("*?") != std::string::npos;
    for (const fs::path& dir : dirs) {
      if (!wild) {
        // A literal component is appended without looking at the disk, so the result may not
        // exist; add_members finds that out when it looks for the manifest.
        next.push_back(dir / part);
        continue;
      }
      std::error_code ec;
      std::vector<fs::path> found;
      // A directory that cannot be opened or read further ends the loop through `ec` and adds no
      // more matches.
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec) && matches(name, it->path().filename().string())) {
          found.push_back(it->path());
        }
      }
      // Directory iteration has no specified order; sorting keeps the member order the same from
      // run to run.
      std::sort(found.begin(), found.end());
      next.insert(next.end(), found.begin(), found.end());
    }
    dirs = std::move(next);
  }
  return dirs;
}

// Works on the text alone, so `a/../b` equals `b`, but symbolic links are not resolved.
std::string normal(const fs::path& p) { return p.lexically_normal().string(); }

bool excluded(const Manifest& root, const fs::path& dir) {
  for (const std::string& e : root.exclude) {
    fs::path relative = dir.lexically_relative(root.dir);
    std::string r = relative.generic_string();
    std::string x = fs::path(e).lexically_normal().generic_string();
    // The added slash limits the prefix test to whole components: `crates/old` excludes
    // `crates/old/sub` but not `crates/older`.
    if (r == x || r.rfind(x + "/", 0) == 0) return true;
  }
  return false;
}

// Puts the root package first, if there is one, then the members in pattern order. On failure
// `out` may be partly filled, so the caller passes a local workspace.
bool add_members(const Manifest& root, Workspace& out, std::string& error) {
  if (root.has_package) out.members.push_back(root);
  for (const std::string& pattern : root.members) {
    for (const fs::path& dir : expand_member(root.dir, pattern)) {
      // Tested before the manifest is looked for, so an excluded directory without one is no
      // error.
      if (excluded(root, dir)) continue;
      fs::path manifest = dir / "Cargo.toml";
      bool seen = std::any_of(out.members.begin(), out.members.end(), [&](const Manifest& m) {
        return normal(m.path) == normal(manifest);
      });
      if (seen) continue;
      if (!is_file(manifest)) {
        // cargo refuses a literal member without a manifest; a glob only
        // names the directories that have one.
        if (pattern.find_first_of("*?") != std::string::npos) continue;
        error = "failed to load manifest for workspace member `" + normal(dir) + "`";
        return false;
      }
      std::optional<Manifest> m = read_manifest(manifest.string(), error);
      if (!m) return false;
      if (m->has_package) out.members.push_back(std::move(*m));
    }
  }
  return true;
}

std::optional<std::size_t> member_at(const Workspace& w, const std::string& manifest) {
  for (std::size_t k = 0; k < w.members.size(); ++k) {
    if (normal(w.members[k].path) == normal(manifest)) return k;
  }
  return std::nullopt;
}

}  // namespace

// Writes `out` only on success; a false return leaves it as it was and `error` set.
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
    for (fs::path dir = cwd; !dir.empty(); dir = dir.parent_path()) {
      if (is_file(dir / "Cargo.toml")) {
        manifest = dir / "Cargo.toml";
        break;
      }
      // The parent of a filesystem root is that root itself, so without this break the walk would
      // never end.
      if (dir == dir.parent_path()) break;
    }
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
    // The search starts one directory up, because this manifest is already known to have no
    // workspace table.
    root = workspace_above(fs::path(found->dir).parent_path().string());
  }
  if (root) {
    Workspace w;
    w.root = root->dir;
    w.root_manifest = *root;
    if (!add_members(*root, w, error)) return false;
    // Stays empty when the workspace above excludes this package or does not list it; control then
    // falls through to the stand-alone case below and `w` is discarded.
    std::optional<std::size_t> own = member_at(w, found->path);
    if (found->has_package && own) {
      w.selected.push_back(*own);
      out = std::move(w);
      return true;
    }
    if (!found->has_package) {
      for (const std::string& pattern : root->default_members) {
        for (const fs::path& dir : expand_member(root->dir, pattern)) {
          if (std::optional<std::size_t> k = member_at(w, (dir / "Cargo.toml").string())) {
            w.selected.push_back(*k);
          }
        }
      }
      // With no default members, or none that match a loaded member, the whole workspace is
      // selected.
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

// The paths are relative to the workspace root and are tested on disk in that form, so the current
// directory must be that root when this is called.
std::vector<std::string> package_sources(const Workspace& workspace, const Manifest& member) {
  fs::path root(workspace.root);
  fs::path dir = fs::path(member.dir).lexically_relative(root);
  std::string shown = dir.empty() || dir == "." ? "." : dir.string();
  std::vector<SourceProblem> problems;
  std::vector<std::string> found = collect_paths({shown}, problems);
  std::vector<std::string> out;
  for (std::string& path : found) {
    // Another package's files are its own to check.
    bool nested = false;
    fs::path p(path);
    // Stops short of the member's own directory, whose manifest would otherwise mark every file as
    // nested. For the member `crates/a`, a file in `crates/a/demo/src` is left out if
    // `crates/a/demo` has a `Cargo.toml`.
    for (fs::path up = p.parent_path(); !up.empty() && up != fs::path(shown);
         up = up.parent_path()) {
      if (is_file(up / "Cargo.toml")) {
        nested = true;
        break;
      }
      if (up == up.parent_path()) break;
    }
    if (nested) continue;
    if (path.rfind("./", 0) == 0 || path.rfind(".\\", 0) == 0) path.erase(0, 2);
    out.push_back(std::move(path));
  }
  return out;
}

}  // namespace qmx
