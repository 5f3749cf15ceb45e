// What the previewer reads of a `Cargo.toml`: the package's name, version,
// edition and first target, and a workspace's members. The whole file must
// be TOML, as cargo requires; the keys that are not these are skipped.
#pragma once

#include <filesystem>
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

// The version that cargo gives the package of `m`: its own, or that of the
// workspace whose root manifest is `root` when it inherits one, and 0.0.0
// when it has none.
std::string package_version(const Manifest& m, const Manifest* root);

// The nearest manifest with a [workspace], from the directory `from` upward.
// Nothing when there is none, or, with `error` set, when a manifest on the
// way cannot be read.
std::optional<Manifest> workspace_above(const std::string& from, std::string& error);

// Whether `path` names a regular file; false also when that cannot be told.
bool is_file(const std::filesystem::path& path);

// The nearest `Cargo.toml` from the directory `from` upward, as cargo
// looks for one, stopping before `stop` (empty: at the root). Empty when
// there is none.
std::filesystem::path manifest_above(const std::filesystem::path& from,
                                     const std::filesystem::path& stop = {});

// The next `Cargo.toml` above the directory of the one at `manifest`, as
// manifest_above finds it; empty at the root.
std::filesystem::path manifest_beyond(const std::filesystem::path& manifest);

}  // namespace qm::tools
