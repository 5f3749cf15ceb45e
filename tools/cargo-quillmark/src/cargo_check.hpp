// `cargo quillmark check|clippy [ARGS...]`: cargo's own check with the
// message checks merged into its stream, for editors and CI.
#pragma once

namespace qm::tools {

// `args` are what follows `check` or `clippy`; `command` is that word.
// cargo's exit status, or 101 when only the checks found an error; 1 for
// wrong usage. A stopping signal ends the child first, then this process.
int run_cargo_check(const char* command, int argc, char** args, const char* version);

}  // namespace qm::tools
