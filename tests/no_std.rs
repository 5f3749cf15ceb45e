//! The generated code names only `core`: a `#![no_std]` library that
//! derives must build. The library lives in `tests/no_std_crate/`, beside
//! this file, and is built by the same cargo that runs this test, in a
//! target directory of its own, without network access.

use std::path::Path;
use std::process::Command;

#[test]
fn a_no_std_library_builds() {
    // Found from this file rather than from the package, because the crate
    // in tests/runtime_crate/ compiles this test as well.
    let manifest = Path::new(env!("CARGO_MANIFEST_DIR"))
        .join(file!())
        .with_file_name("no_std_crate")
        .join("Cargo.toml");
    // Beside the test binaries, so that `cargo clean` removes it.
    let exe = std::env::current_exe().expect("path of the test binary");
    let target = exe
        .ancestors()
        .nth(3)
        .expect("a target directory above the test binary")
        .join("no_std_crate");
    let output = Command::new(env!("CARGO"))
        .args(["build", "--offline", "--quiet", "--manifest-path"])
        .arg(&manifest)
        .env("CARGO_TARGET_DIR", &target)
        .output()
        .expect("cargo runs");
    assert!(
        output.status.success(),
        "the no_std crate failed to build:\n{}",
        String::from_utf8_lossy(&output.stderr)
    );
}
