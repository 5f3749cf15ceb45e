// How the tools' work on a workspace grows with its size, one case and
// size per process, so that callgrind counts the case alone (collection
// is toggled on `tool_scaling_case`, see tool_scaling.sh):
//   tool_scaling glob-name N     the many-starred member glob against a
//                                directory name of N characters
//   tool_scaling glob-stars N    a glob of N stars against a 40-character name
//   tool_scaling members DIR     the members of the workspace at DIR/Cargo.toml
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "input/glob.hpp"
#include "input/workspace.hpp"

namespace {

// The pattern whose backtracking once took minutes on a 40-character name.
constexpr const char* kManyStars = "*a*a*a*a*a*a*a*a*a*a*a*a*b";

std::size_t glob_case(const std::string& pattern, const std::string& name) {
  std::string error;
  std::optional<qm::tools::GlobPattern> p = qm::tools::GlobPattern::compile(pattern, error);
  if (!p) {
    std::fprintf(stderr, "tool_scaling: %s\n", error.c_str());
    std::exit(2);
  }
  return p->matches(name) ? 1 : 0;
}

std::size_t members_case(const std::string& dir) {
  qm::tools::Workspace w;
  std::string error;
  if (!qm::tools::find_workspace(dir + "/Cargo.toml", w, error)) {
    std::fprintf(stderr, "tool_scaling: %s\n", error.c_str());
    std::exit(2);
  }
  return w.members.size();
}

}  // namespace

// Everything that callgrind counts; its inputs are made before it runs.
extern "C" __attribute__((noinline)) std::size_t tool_scaling_case(const char* kind,
                                                                   const std::string& a,
                                                                   const std::string& b) {
  if (std::string(kind) == "members") return members_case(a);
  return glob_case(a, b);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tool_scaling glob-name|glob-stars N | members DIR\n");
    return 2;
  }
  const std::string kind = argv[1];
  std::size_t result = 0;
  if (kind == "members") {
    result = tool_scaling_case("members", argv[2], "");
  } else if (kind == "glob-name" || kind == "glob-stars") {
    const std::size_t n = std::strtoul(argv[2], nullptr, 10);
    std::string pattern = kManyStars;
    std::string name(40, 'a');
    if (kind == "glob-name") {
      name.assign(n, 'a');
    } else {
      pattern.clear();
      for (std::size_t k = 0; k < n; ++k) pattern += "*a";
      pattern += "*b";
    }
    result = tool_scaling_case("glob", pattern, name);
  } else {
    std::fprintf(stderr, "tool_scaling: unknown case `%s`\n", kind.c_str());
    return 2;
  }
  std::printf("%zu\n", result);
  return 0;
}
