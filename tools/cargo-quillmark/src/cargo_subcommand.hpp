// `cargo quillmark`: the message checks of `--check` over the packages of
// a cargo workspace, with cargo's options, exit statuses and JSON messages.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The whole subcommand, as cargo runs it (`cargo-quillmark quillmark ...`)
// or as run by hand: 0 when every message is sound, 101 when a check finds
// an error or a path cannot be read, 1 for wrong usage. Never throws.
int quillmark_cargo_main(int argc, char** argv, const char* version);

#ifdef __cplusplus
}
#endif
