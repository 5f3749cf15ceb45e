#include "run.hpp"

// CMake defines the version from Cargo.toml.
int main(int argc, char** argv) { return quillmark_expand_main(argc, argv, QUILLMARK_VERSION); }
