#include "manifest.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "diagnostics/snippet.hpp"
#include "rendering/json_writer.hpp"
#include "toml.hpp"

namespace qm::tools {

namespace fs = std::filesystem;

namespace {

using Entry = TomlEntry;

// The path as cargo shows it in an error: relative to the current
// directory when under it.
std::string shown_path(const fs::path& absolute) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return absolute.string();
  fs::path relative = absolute.lexically_relative(cwd);
  if (relative.empty() || *relative.begin() == "..") return absolute.string();
  return relative.string();
}

// cargo's report of a manifest that is not TOML: the message, the place
// and the line, without the leading `error: ` that its printer adds.
std::string toml_error_text(const fs::path& path, const std::string& text, const TomlError& e) {
  Diagnostic fault;
  fault.message = e.message;
  fault.primary =
      Annotation{static_cast<std::uint32_t>(e.begin), static_cast<std::uint32_t>(e.end), ""};
  std::string rendered = render_snippet(SourceMap(text), shown_path(path), fault);
  if (rendered.rfind("error: ", 0) == 0) rendered.erase(0, 7);
  while (!rendered.empty() && rendered.back() == '\n') rendered.pop_back();
  return rendered;
}

std::string first(const Entry& e) { return e.values.empty() ? "" : e.values.front(); }

std::string lib_target_name(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '-') c = '_';
  }
  return out;
}

std::string json_strings(const std::vector<std::string>& values) {
  std::string out = "[";
  for (const std::string& v : values) {
    if (out.size() > 1) out += ',';
    out += json_string(v);
  }
  return out + "]";
}

std::string target_json(const std::string& kind, const std::string& name, const std::string& src,
                        const std::string& edition, bool doctest) {
  return JsonObject()
      .raw("kind", json_strings({kind}))
      .raw("crate_types", json_strings({kind}))
      .string("name", name)
      .string("src_path", src)
      .string("edition", edition)
      .raw("doc", "true")
      .raw("doctest", doctest ? "true" : "false")
      .raw("test", "true")
      .finish();
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

std::optional<Manifest> read_manifest(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "failed to read `" + path + "`: " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec).lexically_normal();
  Manifest m;
  m.path = absolute.string();
  m.dir = absolute.parent_path().string();
  const std::string all = std::move(text).str();
  TomlError toml_error;
  std::optional<TomlDocument> doc = read_toml(all, toml_error);
  if (!doc) {
    error = toml_error_text(absolute, all, toml_error);
    return std::nullopt;
  }
  const std::vector<Entry>& entries = doc->entries;
  for (const std::string& table : doc->tables) {
    if (table == "package") m.has_package = true;
    if (table == "workspace" || table.rfind("workspace.", 0) == 0) m.has_workspace = true;
  }
  for (const Entry& e : entries) {
    if (e.table == "package") {
      if (e.key == "name") m.name = first(e);
      if (e.key == "version") m.version = first(e);
      if (e.key == "edition") m.edition = first(e);
      if (e.key == "version.workspace") m.version_from_workspace = first(e) == "true";
      if (e.key == "edition.workspace") m.edition_from_workspace = first(e) == "true";
    } else if (e.table == "lib") {
      if (e.key == "path") m.lib_path = first(e);
      if (e.key == "name") m.lib_name = first(e);
      if (e.key == "proc-macro" || e.key == "proc_macro") m.proc_macro = first(e) == "true";
    } else if (e.table == "workspace") {
      if (e.key == "members") m.members = e.values;
      if (e.key == "default-members") m.default_members = e.values;
      if (e.key == "exclude") m.exclude = e.values;
    } else if (e.table == "workspace.package") {
      if (e.key == "version") m.workspace_version = first(e);
      if (e.key == "edition") m.workspace_edition = first(e);
    }
  }
  return m;
}

std::optional<Manifest> workspace_above(const std::string& from, std::string& error) {
  for (fs::path dir = fs::path(from).lexically_normal(); !dir.empty(); dir = dir.parent_path()) {
    fs::path candidate = dir / "Cargo.toml";
    if (is_file(candidate)) {
      std::optional<Manifest> m = read_manifest(candidate.string(), error);
      if (!m) return std::nullopt;
      if (m->has_workspace) return m;
    }
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

CargoPackage cargo_package(const Manifest& m, const Manifest* root) {
  std::string version = m.version;
  std::string edition = m.edition;
  if (root != nullptr && m.version_from_workspace) version = root->workspace_version;
  if (root != nullptr && m.edition_from_workspace) edition = root->workspace_edition;
  if (version.empty()) version = "0.0.0";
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

void PackageFinder::note_error(std::string error) {
  if (std::find(errors_.begin(), errors_.end(), error) == errors_.end()) {
    errors_.push_back(std::move(error));
  }
}

const CargoPackage& PackageFinder::package_of(const std::string& file) {
  std::error_code ec;
  fs::path start = file == "<stdin>" ? fs::current_path(ec) : fs::absolute(file, ec).parent_path();
  start = start.lexically_normal();
  std::string key = start.string();
  auto found = by_directory_.find(key);
  if (found != by_directory_.end()) return found->second;
  CargoPackage package;
  bool known = false;
  for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
    fs::path candidate = dir / "Cargo.toml";
    std::string error;
    std::optional<Manifest> m;
    if (is_file(candidate)) {
      m = read_manifest(candidate.string(), error);
      // The package is this manifest's, which cargo could not read.
      if (!m) {
        note_error(std::move(error));
        break;
      }
    }
    if (m && m->has_package) {
      std::optional<Manifest> root;
      if (m->version_from_workspace || m->edition_from_workspace) {
        root = workspace_above(m->dir, error);
        if (!root && !error.empty()) note_error(std::move(error));
      }
      package = cargo_package(*m, root ? &*root : nullptr);
      known = true;
      break;
    }
    if (dir == dir.parent_path()) break;
  }
  if (!known) {
    fs::path path = file == "<stdin>" ? start / "stdin.rs" : fs::absolute(file, ec);
    std::string stem = lib_target_name(path.stem().string());
    package.target_json = target_json("lib", stem, path.lexically_normal().string(), "2021", false);
  }
  return by_directory_.emplace(key, std::move(package)).first->second;
}

}  // namespace qm::tools
