/*
 * Reads the parts of a Cargo.toml needed to describe the package a source file belongs to. A small
 * TOML reader flattens the text into tables, keys and values, and `read_manifest` picks the known
 * keys from that list. `package_of` climbs from the file's directory to the nearest manifest with
 * a package, looks up a workspace if version or edition is inherited, and lets `cargo_package`
 * fill in the id and target JSON. Results are kept by directory; with no manifest found, a library
 * target named after the file stands in.
 */
#include "manifest.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "json.hpp"

namespace qmx {

namespace fs = std::filesystem;

namespace {

// One `key = value` of a table; the values of an array, or the one value.
struct Entry {
  std::string table;
  std::string key;  // dotted keys and inline tables are joined with '.'
  std::vector<std::string> values;
};

// Reads leniently: what it cannot parse on a line is skipped up to the line break, and nothing is
// reported. The text is only viewed, so it must outlive the reader; entries own their strings.
class TomlReader {
 public:
  explicit TomlReader(std::string_view text) : text_(text) {}

  std::vector<Entry> entries() {
    std::vector<Entry> out;
    while (skip_blank_lines()) {
      if (text_[at_] == '[') {
        table_ = header();
        tables_.push_back(table_);
      } else {
        key_value(table_, "", out);
      }
      skip_to_line_end();
    }
    return out;
  }

  // Every table header read, in order, also those without entries.
  const std::vector<std::string>& tables() const { return tables_; }

 private:
  bool done() const { return at_ >= text_.size(); }
  // Gives '\0' past the end, which equals no character looked for here, so lookahead needs no
  // bounds check.
  char peek() const { return done() ? '\0' : text_[at_]; }

  void skip_spaces() {
    while (peek() == ' ' || peek() == '\t') ++at_;
  }
  void skip_to_line_end() {
    while (!done() && text_[at_] != '\n') ++at_;
  }
  // Spaces, comments and line breaks, as between the values of an array.
  void skip_space_and_comments() {
    while (!done()) {
      char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++at_;
      } else if (c == '#') {
        skip_to_line_end();
      } else {
        break;
      }
    }
  }
  bool skip_blank_lines() {
    skip_space_and_comments();
    return !done();
  }

  std::string header() {
    ++at_;
    bool array = peek() == '[';
    if (array) ++at_;
    std::string name = key_path();
    skip_spaces();
    if (peek() == ']') ++at_;
    if (array && peek() == ']') ++at_;
    return name;
  }

  // A dotted key, its parts joined with '.'.
  std::string key_path() {
    std::string key;
    for (;;) {
      skip_spaces();
      std::string part;
      if (peek() == '"' || peek() == '\'') {
        part = string_value();
      } else {
        while (!done()) {
          char c = text_[at_];
          bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
          if (!bare) break;
          part += c;
          ++at_;
        }
      }
      key += part;
      skip_spaces();
      if (peek() != '.') return key;
      ++at_;
      key += '.';
    }
  }

  // An inline table calls this again with its key as prefix, so `version = { workspace = true }`
  // and `version.workspace = true` both give the key `version.workspace` with the value `true`.
  void key_value(const std::string& table, const std::string& prefix, std::vector<Entry>& out) {
    std::string key = prefix + key_path();
    skip_spaces();
    if (peek() != '=' || key.empty()) return;
    ++at_;
    skip_spaces();
    if (peek() == '{') {
      ++at_;
      for (;;) {
        skip_spaces();
        // A line break ends an inline table even without `}`, leaving the next line to be read as
        // a fresh entry.
        if (done() || peek() == '}' || peek() == '\n') break;
        key_value(table, key + ".", out);
        skip_spaces();
        if (peek() != ',') break;
        ++at_;
      }
      if (peek() == '}') ++at_;
      return;
    }
    Entry e{table, key, {}};
    if (peek() == '[') {
      ++at_;
      for (;;) {
        skip_space_and_comments();
        if (done() || peek() == ']') break;
        e.values.push_back(scalar());
        skip_space_and_comments();
        if (peek() != ',') break;
        ++at_;
      }
      if (peek() == ']') ++at_;
    } else {
      e.values.push_back(scalar());
    }
    out.push_back(std::move(e));
  }

  // Numbers and booleans stay as text: `true` comes back as that word and is compared as a string
  // later.
  std::string scalar() {
    if (peek() == '"' || peek() == '\'') return string_value();
    std::string word;
    while (!done()) {
      char c = text_[at_];
      if (c == ',' || c == ']' || c == '}' || c == '#' || c == '\n' || c == ' ' || c == '\t' ||
          c == '\r')
        break;
      word += c;
      ++at_;
    }
    return word;
  }

  // A basic or literal string, on one line or, tripled, over several.
  std::string string_value() {
    char quote = text_[at_];
    bool triple = text_.substr(at_, 3) == std::string(3, quote);
    at_ += triple ? 3 : 1;
    if (triple && peek() == '\n') ++at_;
    std::string out;
    while (!done()) {
      char c = text_[at_];
      if (triple ? text_.substr(at_, 3) == std::string(3, quote) : c == quote) {
        at_ += triple ? 3 : 1;
        return out;
      }
      // An unclosed one-line string ends at the line break, which is left unread so that the
      // caller's skip stops on this line.
      if (c == '\n' && !triple) return out;
      // Only double-quoted strings have escapes; in a single-quoted one the backslash is an
      // ordinary character. Both characters are consumed together, so an escaped quote does not
      // end the string. An escape not listed below keeps its backslash.
      if (c == '\\' && quote == '"' && at_ + 1 < text_.size()) {
        char n = text_[at_ + 1];
        at_ += 2;
        switch (n) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case '\\':
          case '"':
            out += n;
            break;
          default:
            out += '\\';
            out += n;
        }
        continue;
      }
      out += c;
      ++at_;
    }
    return out;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string table_;
  std::vector<std::string> tables_;
};

std::string first(const Entry& e) { return e.values.empty() ? "" : e.values.front(); }

// Rust crate names are identifiers, so `my-lib` becomes `my_lib`.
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

// With the error code, a path that cannot be examined counts as no file instead of throwing.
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
  TomlReader reader(all);
  std::vector<Entry> entries = reader.entries();
  // Filled by `entries()`, so it is read only after that call. The headers count here, not the
  // entries, so an empty `[workspace]` is still a workspace, and `[workspace.package]` alone is
  // enough.
  for (const std::string& table : reader.tables()) {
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

// Starts in `from` itself, so a package that is its own workspace root finds its own manifest. A
// manifest that cannot be read or has no workspace is passed over, and the climb goes on.
std::optional<Manifest> workspace_above(const std::string& from) {
  for (fs::path dir = fs::path(from).lexically_normal(); !dir.empty(); dir = dir.parent_path()) {
    fs::path candidate = dir / "Cargo.toml";
    std::string error;
    if (is_file(candidate)) {
      std::optional<Manifest> m = read_manifest(candidate.string(), error);
      if (m && m->has_workspace) return m;
    }
    // The parent of a root directory is itself, so without this the loop would not end.
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

CargoPackage cargo_package(const Manifest& m, const Manifest* root) {
  std::string version = m.version;
  std::string edition = m.edition;
  // When `root` is null the package's own value is kept; whatever is still empty after this takes
  // the defaults below.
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
  // The binary is described only when `src/main.rs` exists and nothing points to a library; with
  // neither file present the library is assumed.
  if (m.proc_macro || !m.lib_path.empty() || is_file(lib) || !is_file(main)) {
    std::string kind = m.proc_macro ? "proc-macro" : "lib";
    std::string name = lib_target_name(m.lib_name.empty() ? m.name : m.lib_name);
    p.target_json = target_json(kind, name, lib.lexically_normal().string(), edition, true);
  } else {
    p.target_json = target_json("bin", m.name, main.string(), edition, false);
  }
  return p;
}

const CargoPackage& PackageFinder::package_of(const std::string& file) {
  std::error_code ec;
  fs::path start = file == "<stdin>" ? fs::current_path(ec) : fs::absolute(file, ec).parent_path();
  start = start.lexically_normal();
  // Files in one directory share one entry, so the manifests above it are read once.
  std::string key = start.string();
  auto found = by_directory_.find(key);
  if (found != by_directory_.end()) return found->second;
  CargoPackage package;
  bool known = false;
  for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
    fs::path candidate = dir / "Cargo.toml";
    std::string error;
    std::optional<Manifest> m;
    if (is_file(candidate)) m = read_manifest(candidate.string(), error);
    // A workspace manifest without `[package]` does not end the search; a package further up may
    // still own the file.
    if (m && m->has_package) {
      std::optional<Manifest> root;
      if (m->version_from_workspace || m->edition_from_workspace) root = workspace_above(m->dir);
      package = cargo_package(*m, root ? &*root : nullptr);
      known = true;
      break;
    }
    if (dir == dir.parent_path()) break;
  }
  if (!known) {
    // For `my-file.rs` the target name is `my_file`; standard input is named as if it were
    // `stdin.rs` in the current directory.
    fs::path path = file == "<stdin>" ? start / "stdin.rs" : fs::absolute(file, ec);
    std::string stem = lib_target_name(path.stem().string());
    package.target_json = target_json("lib", stem, path.lexically_normal().string(), "2021", false);
  }
  return by_directory_.emplace(key, std::move(package)).first->second;
}

}  // namespace qmx
