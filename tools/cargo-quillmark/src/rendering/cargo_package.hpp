// Packages as cargo's JSON messages name them: the id, the manifest and
// the first target of the package that each source file belongs to.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "input/manifest.hpp"

namespace qm::tools {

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
  // `known`: the packages of files that the caller has read the manifests
  // of already (`cargo quillmark`), by path as shown; package_of looks no
  // further for them.
  explicit PackageFinder(std::map<std::string, CargoPackage> known = {})
      : known_(std::move(known)) {}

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

  std::map<std::string, CargoPackage> known_;
  std::map<std::string, CargoPackage> by_directory_;
  std::vector<std::string> errors_;
  std::size_t taken_ = 0;
};

}  // namespace qm::tools
