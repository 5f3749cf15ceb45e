// The previewer's driver: options in, reports out, exit status back.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The whole command line tool: 0 when every path was read (and, with
// `--check`, every item derived), 1 when `--check` found an error or abort,
// 2 for wrong usage, an unreadable path, or (for the JSON forms, which name
// each file's package) a `Cargo.toml` that is not TOML. Never throws. `version` is what
// `--version` prints; each `main` passes the package's (from Cargo.toml).
int quillmark_expand_main(int argc, char** argv, const char* version);

#ifdef __cplusplus
}

#include <string>
#include <vector>

#include "checks/message_check.hpp"

namespace qm::tools {

struct Options;

// What a run hands back instead of printing it.
struct RunRecord {
  // What would have gone to standard output.
  std::string out;
  struct FilePlaces {
    std::string path;  // as shown
    std::string text;
    std::vector<MessagePlace> places;
  };
  // Each file read, with its derived messages (with `--check`).
  std::vector<FilePlaces> files;
};

// The tool on a command line already read: what quillmark_expand_main
// returns for it. Prints `version` for `--version`. With `record`,
// standard output goes into it.
int run_with_options(const Options& options, const char* version, RunRecord* record = nullptr);

}  // namespace qm::tools
#endif
