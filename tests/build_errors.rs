//! What a user sees when the C++ core cannot be compiled: a missing
//! compiler and one without C++20 each get one message that says what
//! quillmark needs and how to choose a compiler, and any other compiler
//! error reaches the user as the compiler wrote it. Each case builds this
//! package with a stand-in compiler, in a target directory of its own.
#![cfg(unix)]

use std::fs;
use std::os::unix::fs::PermissionsExt;
use std::path::{Path, PathBuf};
use std::process::Command;

const NEEDS: &str = "quillmark needs a C++20 compiler (GCC 10+, Clang 12+ or MSVC 2019+)";
const CHOOSE: &str = "point the build at one with CXX, e.g. `CXX=clang++-16 cargo build`";

/// Beside the test binaries, so that `cargo clean` removes it.
fn scratch_dir() -> PathBuf {
    let exe = std::env::current_exe().expect("path of the test binary");
    exe.ancestors()
        .nth(3)
        .expect("a target directory above the test binary")
        .join("build_errors")
}

/// A shell script that runs `body` and then the real compiler.
fn stand_in_compiler(dir: &Path, name: &str, body: &str) -> PathBuf {
    let path = dir.join(name);
    let script = format!("#!/bin/sh\n{body}\nexec \"$QUILLMARK_REAL_CXX\" \"$@\"\n");
    fs::write(&path, script).expect("write the stand-in compiler");
    fs::set_permissions(&path, fs::Permissions::from_mode(0o755)).expect("make it executable");
    path
}

/// Builds the package with `cxx`, expects the build to fail and returns
/// what cargo printed.
fn failed_build_output(dir: &Path, cxx: &Path) -> String {
    let output = Command::new(env!("CARGO"))
        .args(["build", "--lib", "--offline", "--manifest-path"])
        .arg(Path::new(env!("CARGO_MANIFEST_DIR")).join("Cargo.toml"))
        .env("CARGO_TARGET_DIR", dir.join("target"))
        .env("CXX", cxx)
        .env(
            "QUILLMARK_REAL_CXX",
            std::env::var_os("CXX").unwrap_or_else(|| "c++".into()),
        )
        .output()
        .expect("cargo runs");
    let text = String::from_utf8_lossy(&output.stderr).into_owned();
    assert!(!output.status.success(), "the build succeeded:\n{text}");
    text
}

#[test]
fn compiler_failures_are_reported_once_and_compiler_output_passes_through() {
    let dir = scratch_dir();
    fs::create_dir_all(&dir).expect("create the scratch directory");
    let too_old = stand_in_compiler(
        &dir,
        "c++-before-20",
        "case \" $* \" in *\" -std=c++20 \"*)\n  \
         echo \"c++: error: unrecognized command-line option '-std=c++20'\" >&2; exit 1 ;;\nesac",
    );
    let failing_on_the_core = stand_in_compiler(
        &dir,
        "c++-failing-on-the-core",
        "case \"$*\" in *quillmark_core_*)\n  \
         echo 'lib.cpp:1:1: error: stand-in error' >&2; exit 1 ;;\nesac",
    );
    // (compiler, what the output holds, how often it names what quillmark needs)
    let cases: [(PathBuf, &[&str], usize); 3] = [
        (
            PathBuf::from("/nonexistent/c++"),
            &[
                "`/nonexistent/c++` cannot be run",
                "command: \"/nonexistent/c++\" \"-std=c++20\"",
                CHOOSE,
            ],
            1,
        ),
        (
            too_old,
            &[
                "c++: error: unrecognized command-line option '-std=c++20'",
                "does not compile C++20 with the build's flags",
                "command: \"",
                CHOOSE,
            ],
            1,
        ),
        (
            failing_on_the_core,
            &[
                "lib.cpp:1:1: error: stand-in error",
                "error: the C++ compiler failed (exit status: 1): \"",
            ],
            0,
        ),
    ];
    for (cxx, expected, needs) in cases {
        let output = failed_build_output(&dir, &cxx);
        for text in expected {
            assert!(
                output.contains(text),
                "with {}, no `{text}` in:\n{output}",
                cxx.display()
            );
        }
        assert_eq!(
            output.matches(NEEDS).count(),
            needs,
            "with {}:\n{output}",
            cxx.display()
        );
    }
}
