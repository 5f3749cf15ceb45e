// The previewer's rustfmt runs, against stand-in formatters: shell scripts
// that count their runs, echo their input or hang.
#include "rustfmt.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qm::tools {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

// Gives each test a directory for its scripts and for the file `runs`, to which a script can
// append one line per start.
class StandInFormatter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock's tick count sets the directories of successive tests apart.
    dir_ = fs::temp_directory_path() /
           ("quillmark-rustfmt-test-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An executable script with `body` after the shebang.
  std::string script(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Without the execute permission the script could not be started by its path.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  // Empty when no script has written the file.
  std::string runs() const {
    std::ifstream in(dir_ / "runs");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(StandInFormatter, FormatsEveryPieceInOneRun) {
  // The line is appended before `cat` copies the input through, so the output stays exactly what
  // was sent.
  const std::string echo = script("echo", "echo run >> '" + (dir_ / "runs").string() + "'\ncat");
  const std::vector<std::string> pieces = {"const A: u8 = 1;", "const B: u8 = 2;\n\n", "struct C;"};
  const auto formatted = format_with_rustfmt(pieces, std::chrono::seconds(20), echo);
  ASSERT_TRUE(formatted);
  // Each piece comes back with exactly one line break at its end, whether it was sent with none or
  // with two.
  EXPECT_EQ(*formatted,
            (std::vector<std::string>{"const A: u8 = 1;\n", "const B: u8 = 2;\n", "struct C;\n"}));
  // A single line shows that the three pieces shared one process.
  EXPECT_EQ(runs(), "run\n");
}

TEST_F(StandInFormatter, GivesUpOnAFailureOrLostMarkers) {
  EXPECT_FALSE(format_with_rustfmt({"x"}, std::chrono::seconds(20), script("fail", "exit 1")));
  // Deleting the lines with `next item` leaves no way to tell where the first piece ends, although
  // the script's output is otherwise intact.
  EXPECT_FALSE(format_with_rustfmt({"x", "y"}, std::chrono::seconds(20),
                                   script("drop", "grep -v 'next item'")));
  EXPECT_FALSE(
      format_with_rustfmt({"x"}, std::chrono::seconds(20), (dir_ / "no such formatter").string()));
}

TEST_F(StandInFormatter, StopsAFormatterThatHangs) {
  // With `exec` the sleep takes over the shell's process, so no child is left running once that
  // process is stopped.
  const std::string hang = script("hang", "exec sleep 30");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(format_with_rustfmt({"struct C;"}, std::chrono::milliseconds(200), hang));
  // Ten seconds lie well between the limit of 200 ms and the script's 30 seconds, so a slow
  // machine passes but waiting for the script does not.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}
#endif

}  // namespace
}  // namespace qm::tools
