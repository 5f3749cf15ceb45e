/*
 * Finds the package that a source file belongs to and describes it with cargo's id, manifest path
 * and target object. PackageFinder::package_of climbs from the file's directory to the first
 * manifest with a package, and cargo_package turns that manifest, with its workspace root if
 * needed, into a CargoPackage. Results are kept by directory, and manifest errors are gathered on
 * the side while the lookup still gives an answer.
 */
#include "cargo_package.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "json_writer.hpp"

namespace qm::tools {

namespace fs = std::filesystem;

namespace {

// Rust crate names cannot hold a hyphen, so `my-lib` becomes `my_lib`. Binary targets keep their
// name as written.
std::string lib_target_name(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

JsonValue strings(std::initializer_list<std::string> values) {
  JsonValue out = JsonValue::array();
  for (const std::string& v : values) out.push(JsonValue::string(v));
  return out;
}

std::string target_json(const std::string& kind, const std::string& name, const std::string& src,
                        const std::string& edition, bool doctest) {
  return write_json(JsonValue::object()
                        .add("kind", strings({kind}))
                        .add("crate_types", strings({kind}))
                        .add("name", JsonValue::string(name))
                        .add("src_path", JsonValue::string(src))
                        .add("edition", JsonValue::string(edition))
                        .add("doc", JsonValue::flag(true))
                        .add("doctest", JsonValue::flag(doctest))
                        .add("test", JsonValue::flag(true)));
}

}  // namespace

CargoPackage cargo_package(const Manifest& m, const Manifest* root) {
  const std::string version = package_version(m, root);
  std::string edition = m.edition;
  if (root != nullptr && m.edition_from_workspace) edition = root->workspace_edition;
  // Cargo's default when a manifest names no edition.
  if (edition.empty()) edition = "2015";
  CargoPackage p;
  fs::path dir(m.dir);
  std::string url = "path+file://" + dir.generic_string();
  p.package_id = url + "#" + (dir.filename().string() == m.name ? version : m.name + "@" + version);
  p.manifest_path = m.path;
  fs::path lib = m.lib_path.empty() ? dir / "src" / "lib.rs" : dir / m.lib_path;
  fs::path main = dir / "src" / "main.rs";
  if (m.proc_macro || !m.lib_path.empty() || is_file(lib) || !is_file(main)) {
    std::string kind = m.proc_macro ? "proc-macro" : "lib";
    std::string name = lib_target_name(m.lib_name.empty() ? m.name : m.lib_name);
    p.target_json = target_json(kind, name, lib.lexically_normal().string(), edition, true);
  } else {
    p.target_json = target_json("bin", m.name, main.string(), edition, false);
  }
  return p;
}

// Files in different directories can lead to the same unreadable manifest, so a text already noted
// is dropped, even after take_errors has handed it out.
void PackageFinder::note_error(std::string error) {
  if (std::find(errors_.begin(), errors_.end(), error) == errors_.end()) {
    errors_.push_back(std::move(error));
  }
}

// The reference stays good across later calls, since inserting into a std::map does not move its
// elements.
const CargoPackage& PackageFinder::package_of(const std::string& file) {
  auto handed = known_.find(file);
  if (handed != known_.end()) return handed->second;
  std::error_code ec;
  fs::path start = file == "<stdin>" ? fs::current_path(ec) : fs::absolute(file, ec).parent_path();
  start = start.lexically_normal();
  std::string key = start.string();
  auto found = by_directory_.find(key);
  if (found != by_directory_.end()) return found->second;
  CargoPackage package;
  bool known = false;
  // A manifest without a package, such as a bare workspace root, is passed over and the climb goes
  // on.
  for (fs::path candidate = manifest_above(start); !candidate.empty();
       candidate = manifest_beyond(candidate)) {
    std::string error;
    std::optional<Manifest> m = read_manifest(candidate.string(), error);
    // The package is this manifest's, which cargo could not read.
    if (!m) {
      note_error(std::move(error));
      break;
    }
    if (m->has_package) {
      std::optional<Manifest> root;
      if (m->version_from_workspace || m->edition_from_workspace) {
        // The root is looked up only when this manifest takes its version or edition from it.
        root = workspace_above(m->dir, error);
        if (!root && !error.empty()) note_error(std::move(error));
      }
      package = cargo_package(*m, root ? &*root : nullptr);
      known = true;
      break;
    }
  }
  if (!known) {
    // Source from standard input is given the path `stdin.rs` in the current directory, and so the
    // name `stdin`.
    fs::path path = file == "<stdin>" ? start / "stdin.rs" : fs::absolute(file, ec);
    std::string stem = lib_target_name(path.stem().string());
    package.target_json = target_json("lib", stem, path.lexically_normal().string(), "2021", false);
  }
  return by_directory_.emplace(key, std::move(package)).first->second;
}

}  // namespace qm::tools
