/*
 * Hands the command line to `quillmark_expand_main` and returns its result.
 */
#include "run.hpp"

int main(int argc, char** argv) { return quillmark_expand_main(argc, argv); }
