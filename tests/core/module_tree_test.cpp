// Which files a target's module tree holds, found from its root as the
// compiler finds them: `mod x;` beside the file that declares it or under
// that file's own directory, an inline module as a directory, and a file
// that no `mod` names left out, also where a wrong reading would look.
#include "input/module_tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qm::tools {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const char* text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ModuleTree, HoldsTheFilesItsModuleDeclarationsName) {
  const fs::path root = fs::temp_directory_path() / "qm_module_tree_test";
  fs::remove_all(root);
  const fs::path src = root / "src";
  write_file(src / "main.rs", "mod flat;\nmod nested;\nmod outer {\n    mod inner;\n}\n");
  write_file(src / "flat.rs", "mod child;\n");
  write_file(src / "flat" / "child.rs", "");
  write_file(src / "nested" / "mod.rs", "mod deeper;\n");
  write_file(src / "nested" / "deeper.rs", "");
  write_file(src / "outer" / "inner.rs", "");
  // Where a `mod child;` in flat.rs, or a `mod deeper;` in nested/mod.rs,
  // would be looked for by a walk that forgot the declaring file's own
  // directory; and a file that nothing declares.
  write_file(src / "child.rs", "");
  write_file(src / "deeper.rs", "");
  write_file(src / "inner.rs", "");
  write_file(src / "stray.rs", "");
  const struct {
    fs::path file;
    bool held;
  } cases[] = {
      {src / "main.rs", true},
      {src / "flat.rs", true},
      {src / "flat" / "child.rs", true},
      {src / "nested" / "mod.rs", true},
      {src / "nested" / "deeper.rs", true},
      {src / "outer" / "inner.rs", true},
      {src / "child.rs", false},
      {src / "deeper.rs", false},
      {src / "inner.rs", false},
      {src / "stray.rs", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(module_tree_holds((src / "main.rs").string(), c.file.string()), c.held)
        << c.file.string();
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace qm::tools
