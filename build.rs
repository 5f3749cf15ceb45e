//! Compiles the C++ core into a static library that the proc-macro links.
//!
//! Every `.cpp` directly under `src/` and `src/syntax/` belongs to the core,
//! except the lexer, which only the unit tests and the tools need. The files
//! are found by listing the directories, so a new source file needs no edit
//! here.

use std::fs;
use std::path::{Path, PathBuf};

/// Sources that are not part of the proc-macro.
const EXCLUDED: &[&str] = &["src/syntax/lex.cpp"];

fn core_sources(dir: &str) -> Vec<PathBuf> {
    println!("cargo:rerun-if-changed={dir}");
    let mut sources: Vec<PathBuf> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot list {dir}: {e}"))
        .map(|entry| entry.expect("readable directory entry").path())
        .filter(|path| {
            let is_cpp = path.extension().map_or(false, |ext| ext == "cpp");
            let excluded = EXCLUDED.iter().any(|e| path == Path::new(e));
            is_cpp && !excluded
        })
        .collect();
    sources.sort();
    sources
}

fn headers(dir: &str) -> Vec<PathBuf> {
    let mut found: Vec<PathBuf> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot list {dir}: {e}"))
        .map(|entry| entry.expect("readable directory entry").path())
        .filter(|path| {
            path.extension()
                .map_or(false, |ext| ext == "hpp" || ext == "h")
        })
        .collect();
    found.sort();
    found
}

fn main() {
    let mut sources = core_sources("src");
    sources.extend(core_sources("src/syntax"));
    for path in sources.iter().chain(headers("src").iter()).chain(headers("src/syntax").iter()) {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    println!("cargo:rerun-if-changed=build.rs");

    let mut build = cc::Build::new();
    build.cpp(true).include("src").warnings(true).files(&sources);
    if build.get_compiler().is_like_msvc() {
        build.flag("/std:c++20").flag("/EHsc");
    } else {
        build.flag("-std=c++20");
    }
    build.compile("quillmark_core");
}
