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

namespace qmx {

struct Options;

// The tool on a command line already read: what quillmark_expand_main
// returns for it. Prints `version` for `--version`.
int run_with_options(const Options& options, const char* version);

}  // namespace qmx
#endif
