// The previewer's reading of Cargo.toml and of --message-format: what
// `cargo quillmark` needs from a manifest, and the forms cargo takes.
#include "input/manifest.hpp"
#include "rendering/cargo_package.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rendering/output_style.hpp"

namespace qm::tools {
namespace {

namespace fs = std::filesystem;

// A directory of its own for each test, removed at its end.
class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's own name goes into the path, so tests of this fixture that run side by side do
    // not write into each other's directory.
    dir_ = fs::temp_directory_path() / (std::string("quillmark-manifest-") + info->name());
    // A run that was killed before its TearDown leaves files behind, and a stale Cargo.toml could
    // change what a search for manifests finds.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates the parent directories first, so a test can name a path such as "other/src/main.rs"
  // directly, and returns the full path for the reader. Binary mode keeps each line break a single
  // byte, which the expected columns count on.
  std::string write(const std::string& relative, const std::string& text) const {
    fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // For manifests that must be valid. A refusal is recorded as a failure with the reader's
  // message, and the test goes on with a default Manifest instead of reading an empty optional.
  Manifest read(const std::string& relative, const std::string& text) const {
    std::string error;
    std::optional<Manifest> m = read_manifest(write(relative, text), error);
    EXPECT_TRUE(m.has_value()) << error;
    return m.value_or(Manifest{});
  }

  fs::path dir_;
};

TEST_F(ManifestTest, ReadsTheKeysInEachFormManifestsWriteThem) {
  // The text holds two traps: `[workspace]` inside a comment and `[lib]` on a line of its own
  // inside a multi-line string. Neither may open a table.
  Manifest m = read("a/Cargo.toml",
                    "# comment [workspace]\n"
                    "[package]\n"
                    "name = \"my-errors\" # trailing\n"
                    "version.workspace = true\n"
                    "edition = { workspace = true }\n"
                    "description = '''\n[lib]\nnot a table\n'''\n"
                    "\n"
                    "[lib]\n"
                    "proc-macro = true\n"
                    "path = 'src/entry.rs'\n"
                    "\n"
                    "[workspace]\n"
                    "members = [\n"
                    "  \"crates/*\", # globs\n"
                    "  'tools/x',\n"
                    "]\n"
                    "exclude = [\"crates/old\"]\n"
                    "[workspace.package]\n"
                    "version = \"2.1.0\"\n"
                    "edition = \"2021\"\n");
  EXPECT_TRUE(m.has_package);
  EXPECT_TRUE(m.has_workspace);
  EXPECT_EQ(m.name, "my-errors");
  // The dotted key and the inline table say the same thing, so each must set its flag.
  EXPECT_TRUE(m.version_from_workspace);
  EXPECT_TRUE(m.edition_from_workspace);
  EXPECT_TRUE(m.proc_macro);
  EXPECT_EQ(m.lib_path, "src/entry.rs");
  // Comments between the elements and the trailing comma add no element, and both kinds of quotes
  // are stripped.
  EXPECT_EQ(m.members, (std::vector<std::string>{"crates/*", "tools/x"}));
  EXPECT_EQ(m.exclude, (std::vector<std::string>{"crates/old"}));
  // The keys of `[workspace.package]` land in fields of their own, apart from the flags that the
  // package's keys set.
  EXPECT_EQ(m.workspace_version, "2.1.0");
  EXPECT_EQ(m.workspace_edition, "2021");
}

// What cargo refuses is refused, in its words, at its place; the reader
// once skipped what it could not read and answered a package.
TEST_F(ManifestTest, RefusesAManifestThatIsNotTomlAsCargoDoes) {
  std::string path = write("broken/Cargo.toml", "[package]\nname = \"x\" version = \"1\"\n");
  std::string error;
  EXPECT_FALSE(read_manifest(path, error).has_value());
  EXPECT_EQ(error, "unexpected key or value, expected newline, `#`\n --> " + path +
                       ":2:12\n  |\n2 | name = \"x\" version = \"1\"\n  |            ^");
  // A workspace above whose manifest is broken is an error too, not "none".
  write("Cargo.toml", "[workspace\n");
  // The first refusal left its text here; without the reset the search below could match an old
  // message.
  error.clear();
  // This test never creates the directory `a`; the broken manifest lies in its parent, where the
  // search has to meet it.
  EXPECT_FALSE(workspace_above((dir_ / "a").string(), error).has_value());
  EXPECT_NE(error.find("unclosed table, expected `]`"), std::string::npos) << error;
}

TEST_F(ManifestTest, KnowsTheTablesByTheirHeadersAlone) {
  Manifest empty = read("e/Cargo.toml", "# [package]\n[workspace]\n");
  EXPECT_FALSE(empty.has_package);
  EXPECT_TRUE(empty.has_workspace);
  // A key called `workspace` under another table must not count as the `[workspace]` table.
  Manifest member = read("m/Cargo.toml", "[package]\nname = 'm'\n[dependencies]\nworkspace = 1\n");
  EXPECT_TRUE(member.has_package);
  EXPECT_FALSE(member.has_workspace);
}

TEST_F(ManifestTest, NamesThePackageAndItsFirstTargetAsCargoDoes) {
  // Stands in as the workspace root for every case, but only the one with `version.workspace =
  // true` takes its 3.0.0.
  Manifest root = read("Cargo.toml", "[workspace.package]\nversion = \"3.0.0\"\n");
  struct Case {
    const char* dir;
    const char* manifest;
    const char* file;  // a source file to create, or empty
    std::string id_suffix;
    std::string target;  // what the target's JSON starts with
  };
  // A name that differs from the directory's appears in the id before the version. The hyphen
  // stays in the binary's name but becomes an underscore in the proc-macro library's, and a
  // manifest without a version counts as 0.0.0.
  const Case cases[] = {
      // The directory's name is the package's: the id gives only the version.
      {"same", "[package]\nname = \"same\"\nversion = \"0.1.0\"\n", "src/lib.rs", "/same#0.1.0",
       R"({"kind":["lib"],"crate_types":["lib"],"name":"same",)"},
      {"other", "[package]\nname = \"my-bin\"\nversion.workspace = true\n", "src/main.rs",
       "/other#my-bin@3.0.0", R"({"kind":["bin"],"crate_types":["bin"],"name":"my-bin",)"},
      {"derive", "[package]\nname = \"my-derive\"\n[lib]\nproc-macro = true\n", "",
       "/derive#my-derive@0.0.0",
       R"({"kind":["proc-macro"],"crate_types":["proc-macro"],"name":"my_derive",)"},
  };
  for (const Case& c : cases) {
    Manifest m = read(std::string(c.dir) + "/Cargo.toml", c.manifest);
    // Has to come before the call below: nothing in the manifest of `other` says that its target
    // is a binary, only the presence of src/main.rs does.
    if (*c.file != '\0') write(std::string(c.dir) + "/" + c.file, "");
    CargoPackage p = cargo_package(m, &root);
    // With position 0, rfind looks at the start alone, so this asks whether the id begins with the
    // scheme.
    EXPECT_EQ(p.package_id.rfind("path+file://", 0), 0u) << p.package_id;
    // Only the tail is compared, because the path before it depends on the machine's temporary
    // directory.
    EXPECT_EQ(p.package_id.substr(p.package_id.size() - c.id_suffix.size()), c.id_suffix);
    EXPECT_EQ(p.target_json.substr(0, c.target.size()), c.target) << p.target_json;
    EXPECT_EQ(p.manifest_path, m.path);
  }
}

TEST(MessageFormatTest, TakesTheFormsCargoTakesAndRefusesMixedKinds) {
  struct Case {
    std::vector<const char*> values;
    MessageFormat::Kind kind;
    bool short_rendered, ansi_rendered, render_diagnostics;
    const char* error;  // the start of the error, or empty
  };
  using K = MessageFormat::Kind;
  // A value may be a comma-separated list, and a case may give several values, as when the option
  // is repeated. The modifiers combine across both forms, while a second kind is refused in
  // either.
  const Case cases[] = {
      {{"human"}, K::Human, false, false, false, ""},
      {{"short"}, K::Short, false, false, false, ""},
      {{"json"}, K::Json, false, false, false, ""},
      {{"json-diagnostic-rendered-ansi"}, K::Json, false, true, false, ""},
      {{"json,json-diagnostic-short"}, K::Json, true, false, false, ""},
      {{"json-render-diagnostics", "json-diagnostic-rendered-ansi"},
       K::Json,
       false,
       true,
       true,
       ""},
      {{"json", "human"}, K::Json, false, false, false, "cannot specify two kinds"},
      {{"short,json-diagnostic-short"}, K::Short, false, false, false, "cannot specify two kinds"},
      {{"xml"}, K::Human, false, false, false, "invalid message format specifier: `xml`"},
      {{"json,"}, K::Json, false, false, false, "invalid message format specifier: ``"},
  };
  for (const Case& c : cases) {
    MessageFormat f;
    std::string error;
    for (const char* v : c.values) {
      // Nothing is added after the first refusal, so a later value cannot overwrite the message
      // under test.
      if (error.empty()) error = add_message_format(f, v);
    }
    std::string what = c.values[0];
    // For a refused case only the start of the message is compared; the kind and the flags in its
    // row are not checked.
    if (*c.error != '\0') {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << what << ": " << error;
      continue;
    }
    EXPECT_EQ(error, "") << what;
    EXPECT_EQ(f.kind, c.kind) << what;
    EXPECT_EQ(f.short_rendered, c.short_rendered) << what;
    EXPECT_EQ(f.ansi_rendered, c.ansi_rendered) << what;
    EXPECT_EQ(f.render_diagnostics, c.render_diagnostics) << what;
  }
}

}  // namespace
}  // namespace qm::tools
