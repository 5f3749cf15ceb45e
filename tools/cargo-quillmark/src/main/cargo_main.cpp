#include "cargo_subcommand.hpp"

// CMake defines the version from Cargo.toml.
int main(int argc, char** argv) { return quillmark_cargo_main(argc, argv, QUILLMARK_VERSION); }
