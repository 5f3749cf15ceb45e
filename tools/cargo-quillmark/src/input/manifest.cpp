/*
 * Reads the few keys of a `Cargo.toml` that the previewer uses, and finds such files by walking up
 * the directories. read_manifest passes the file's bytes to read_toml and then picks from the flat
 * lists of tables and entries that come back. manifest_above finds a file, manifest_beyond goes on
 * from one already found, and workspace_above combines both with read_manifest until a manifest
 * has a workspace. Nothing is kept between calls: results and errors go back through return values
 * and the `error` argument.
 */
#include "manifest.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "diagnostics/snippet.hpp"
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
  // The relative path is empty when there is none, as between two Windows drives, and starts with
  // `..` when the file lies outside the current directory; both are shown absolute.
  fs::path relative = absolute.lexically_relative(cwd);
  if (relative.empty() || *relative.begin() == "..") return absolute.string();
  return relative.string();
}

// cargo's report of a manifest that is not TOML: the message, the place
// and the line, without the leading `error: ` that its printer adds.
std::string toml_error_text(const fs::path& path, const std::string& text, const TomlError& e) {
  Diagnostic fault;
  fault.message = e.message;
  // The offsets count bytes of `text`, so it must be the same string that read_toml was given.
  fault.primary =
      Annotation{static_cast<std::uint32_t>(e.begin), static_cast<std::uint32_t>(e.end), ""};
  std::string rendered = render_snippet(SourceMap(text), shown_path(path), fault);
  if (rendered.rfind("error: ", 0) == 0) rendered.erase(0, 7);
  while (!rendered.empty() && rendered.back() == '\n') rendered.pop_back();
  return rendered;
}

// A scalar comes as one value; an empty array comes as none and reads as not given.
std::string first(const Entry& e) { return e.values.empty() ? "" : e.values.front(); }

}  // namespace

std::optional<Manifest> read_manifest(const std::string& path, std::string& error) {
  // Binary, so that the offsets of a fault count the file's own bytes.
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
    // A `[workspace.package]` header alone is enough to make the file a workspace root.
    if (table == "workspace" || table.rfind("workspace.", 0) == 0) m.has_workspace = true;
  }
  for (const Entry& e : entries) {
    if (e.table == "package") {
      if (e.key == "name") m.name = first(e);
      if (e.key == "version") m.version = first(e);
      if (e.key == "edition") m.edition = first(e);
      // read_toml joins nested keys, so `version = { workspace = true }` and `version.workspace =
      // true` both arrive as the key `version.workspace`.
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

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

fs::path manifest_above(const fs::path& from, const fs::path& stop) {
  for (fs::path dir = from; !dir.empty() && dir != stop; dir = dir.parent_path()) {
    fs::path candidate = dir / "Cargo.toml";
    if (is_file(candidate)) return candidate;
    // The root is its own parent, so the loop would not end without this; a relative path ends it
    // by becoming empty.
    if (dir == dir.parent_path()) break;
  }
  return {};
}

fs::path manifest_beyond(const fs::path& manifest) {
  // The search starts one directory up, or it would find the same manifest again.
  const fs::path dir = manifest.parent_path();
  if (dir.empty() || dir == dir.parent_path()) return {};
  return manifest_above(dir.parent_path());
}

std::string package_version(const Manifest& m, const Manifest* root) {
  // Without a `root`, an inherited version falls back to the package's own, which such a manifest
  // leaves empty, and so to 0.0.0.
  std::string version =
      root != nullptr && m.version_from_workspace ? root->workspace_version : m.version;
  return version.empty() ? "0.0.0" : version;
}

std::optional<Manifest> workspace_above(const std::string& from, std::string& error) {
  for (fs::path candidate = manifest_above(fs::path(from).lexically_normal()); !candidate.empty();
       candidate = manifest_beyond(candidate)) {
    std::optional<Manifest> m = read_manifest(candidate.string(), error);
    // A manifest that fails ends the search even if one further up has a workspace. When there is
    // simply no workspace, `error` is left as it was, so it should be empty before the call to
    // tell the two apart.
    if (!m) return std::nullopt;
    if (m->has_workspace) return m;
  }
  return std::nullopt;
}

}  // namespace qm::tools
