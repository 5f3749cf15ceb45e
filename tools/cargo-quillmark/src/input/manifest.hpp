// What the previewer reads of a `Cargo.toml`: the package's name, version,
// edition and first target, and a workspace's members. The whole file must
// be TOML, as cargo requires; the keys that are not these are skipped.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::tools {

struct Manifest {
  std::string path;  // absolute
  std::string dir;   // absolute, without a trailing separator
  bool has_package = false;
  bool has_workspace = false;
  std::string name;
  std::string version;  // empty when not given
  std::string edition;  // empty when not given
  bool version_from_workspace = false;
  bool edition_from_workspace = false;
  std::string lib_path;  // [lib] path, as written
  std::string lib_name;  // [lib] name, as written
  bool proc_macro = false;
  std::vector<std::string> members;  // [workspace] members, as written
  std::vector<std::string> default_members;
  std::vector<std::string> exclude;
  std::string workspace_version;  // [workspace.package]
  std::string workspace_edition;
};

// Reads the manifest at `path`; nothing, with `error` set, when it cannot
// be read or is not TOML. The error is cargo's: for a fault in the text,
// the message, ` --> path:line:column` and the line with a caret under the
// fault, the path relative to the current directory.
std::optional<Manifest> read_manifest(const std::string& path, std::string& error);

// The nearest manifest with a [workspace], from the directory `from` upward.
// Nothing when there is none, or, with `error` set, when a manifest on the
// way cannot be read.
std::optional<Manifest> workspace_above(const std::string& from, std::string& error);

// A package as cargo's JSON messages name it.
struct CargoPackage {
  std::string package_id;
  std::string manifest_path;
  // The JSON object of the package's first target (its library, else its
  // binary), which cargo names in each message of that target.
  std::string target_json;
};

// The package of `manifest`, with the version and edition that a workspace
// root (when given) passes down.
CargoPackage cargo_package(const Manifest& manifest, const Manifest* workspace_root);

// The package that each source file belongs to, found through the nearest
// `Cargo.toml` with a [package] upward from the file, and kept per
// directory. A file outside any package gets a package without an id,
// named after the file, so that every message still parses.
class PackageFinder {
 public:
  const CargoPackage& package_of(const std::string& file);

  // The manifests met on the way that could not be read, as read_manifest
  // words it: each one once, and those since the last call only.
  std::vector<std::string> take_errors() {
    std::vector<std::string> out(errors_.begin() + static_cast<std::ptrdiff_t>(taken_),
                                 errors_.end());
    taken_ = errors_.size();
    return out;
  }

 private:
  void note_error(std::string error);

  std::map<std::string, CargoPackage> by_directory_;
  std::vector<std::string> errors_;
  std::size_t taken_ = 0;
};

}  // namespace qm::tools
