//! A directory of a package that the walk cannot read is told, and fails
//! the run, rather than leaving its files unchecked in silence.

#![cfg(unix)]

use std::path::{Path, PathBuf};
use std::process::Command;

/// A package whose `src/` holds a directory deeper than any path the
/// system opens, and the name of that directory's first component. A
/// directory that permissions close would be read all the same by root.
fn package_with_a_directory_too_deep(name: &str) -> (PathBuf, String) {
    let dir = std::env::temp_dir().join(format!("qm-walk-{}-{name}", std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(dir.join("src")).unwrap();
    std::fs::write(
        dir.join("Cargo.toml"),
        "[package]\nname = \"walked\"\nversion = \"0.1.0\"\nedition = \"2021\"\n",
    )
    .unwrap();
    std::fs::write(dir.join("src/lib.rs"), "").unwrap();
    let part = "d".repeat(200);
    // Made a level at a time, each path short, as no one call could.
    let made = Command::new("sh")
        .arg("-c")
        .arg(format!(
            "cd src && for i in $(seq 30); do mkdir {part} && cd -P {part} || exit 1; done && : > deep.rs"
        ))
        .current_dir(&dir)
        .status()
        .unwrap();
    assert!(made.success());
    (dir, part)
}

fn remove(dir: &Path) {
    let _ = Command::new("rm").arg("-rf").arg(dir).status();
}

#[test]
fn a_directory_that_cannot_be_read_is_told_and_fails_the_run() {
    for (name, args) in [
        ("human", &["quillmark"][..]),
        ("json", &["quillmark", "--message-format", "json"][..]),
    ] {
        let (dir, part) = package_with_a_directory_too_deep(name);
        let out = Command::new(env!("CARGO_BIN_EXE_cargo-quillmark"))
            .args(args)
            .current_dir(&dir)
            .env_remove("CARGO_TERM_COLOR")
            .output()
            .expect("cargo-quillmark runs");
        remove(&dir);
        let stderr = String::from_utf8_lossy(&out.stderr);
        assert_eq!(out.status.code(), Some(101), "{name}: {stderr}");
        let told: Vec<&str> = stderr
            .lines()
            .filter(|l| l.starts_with("cargo-quillmark: src/") && l.contains(&part))
            .collect();
        assert_eq!(told.len(), 1, "{name}: {stderr}");
        assert!(
            told[0].ends_with(": File name too long"),
            "{name}: {}",
            told[0]
        );
    }
}
