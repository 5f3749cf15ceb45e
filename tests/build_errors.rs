//! What a user sees when the C++ core cannot be compiled: a missing
//! compiler and one without C++20 each get one message that says what
//! quillmark needs and how to choose a compiler, and any other compiler
//! error reaches the user as the compiler wrote it. Each case builds this
//! package with a stand-in compiler, in a target directory of its own.
//! The build script also turns `sources.txt` into the units it compiles, or
//! into an error that names the line or directory at fault.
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
                "`/nonexistent/c++` (from CXX) cannot be run",
                "command: cd \"",
                "&& \"/nonexistent/c++\" \"-std=c++20\"",
                CHOOSE,
            ],
            1,
        ),
        (
            too_old,
            &[
                "c++: error: unrecognized command-line option '-std=c++20'",
                "does not compile C++20 with the build's flags",
                "command: cd \"",
                CHOOSE,
            ],
            1,
        ),
        (
            failing_on_the_core,
            &[
                "lib.cpp:1:1: error: stand-in error",
                "error: the C++ compiler failed (exit status: 1): cd \"",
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

/// Each core unit that the build script compiled, as its object's name and
/// its optimisation level, in the order that it printed them.
fn unit_levels(output: &str) -> Vec<String> {
    let mut levels = Vec::new();
    for line in output.lines().filter(|line| line.contains("] running: ")) {
        let level = ["\"-Og\"", "\"-O0\""]
            .into_iter()
            .find(|level| line.contains(level))
            .unwrap_or("none");
        let unit = line
            .rsplit('/')
            .next()
            .unwrap_or(line)
            .trim_end_matches('"');
        levels.push(format!("{unit} {level}"));
    }
    levels
}

/// Runs the core's build script in a package of its own, made of
/// `sources` as `sources.txt` and a file of `bytes` bytes at each of
/// `files`, with a compiler and an archiver that do nothing and cargo's
/// `-j jobs`. Returns what cargo printed, with the script's own lines, and
/// the text of each core unit that the script wrote, in order.
fn run_build_script(
    dir: &Path,
    sources: &str,
    files: &[&str],
    bytes: usize,
    jobs: usize,
) -> (String, Vec<String>) {
    let _ = fs::remove_dir_all(dir.join("package"));
    // Units of an earlier run with more jobs would be read as this run's.
    let _ = fs::remove_dir_all(dir.join("package-target"));
    let package = dir.join("package");
    let mut text = String::from("// a source\n");
    while text.len() < bytes {
        text.push_str("//\n");
    }
    let manifest = "[package]\nname = \"quillmark-core\"\nversion = \"0.0.0\"\n\
                    edition = \"2021\"\nlinks = \"quillmark\"\nbuild = \"build.rs\"\n\
                    [lib]\npath = \"lib.rs\"\n[workspace]\n";
    for file in files {
        let path = package.join(file);
        fs::create_dir_all(path.parent().expect("a file in a directory")).expect("create it");
        fs::write(&path, &text).expect("write a source");
    }
    fs::write(package.join("Cargo.toml"), manifest).expect("write the manifest");
    fs::write(package.join("lib.rs"), "").expect("write the library");
    fs::write(package.join("sources.txt"), sources).expect("write sources.txt");
    let core = Path::new(env!("CARGO_MANIFEST_DIR")).join("core");
    fs::copy(core.join("build.rs"), package.join("build.rs")).expect("copy the build script");
    let modules = package.join("compile");
    fs::create_dir_all(&modules).expect("create its module directory");
    for entry in fs::read_dir(core.join("compile")).expect("the script's modules") {
        let path = entry.expect("a module").path();
        fs::copy(&path, modules.join(path.file_name().expect("a file name")))
            .expect("copy a module");
    }
    // The library then fails to link the archive that was never made, which
    // is no concern here.
    let output = Command::new(env!("CARGO"))
        .args([
            "build",
            "-vv",
            "--lib",
            "--offline",
            "-j",
            &jobs.to_string(),
        ])
        .arg("--manifest-path")
        .arg(package.join("Cargo.toml"))
        .env("CARGO_TARGET_DIR", dir.join("package-target"))
        .env("CXX", "true")
        .env("AR", "true")
        .output()
        .expect("cargo runs");
    let mut units = Vec::new();
    let builds = dir.join("package-target/debug/build");
    for entry in fs::read_dir(&builds).expect("cargo ran the build script") {
        let out_dir = entry.expect("a build directory").path().join("out");
        for index in 0.. {
            match fs::read_to_string(out_dir.join(format!("quillmark_core_{index}.cpp"))) {
                Ok(text) => units.push(text.replace(&package.display().to_string(), "PKG")),
                Err(_) => break,
            }
        }
    }
    // Cargo passes the build script's own lines (`-vv`) to its stdout.
    let printed = [&output.stderr[..], &output.stdout[..]].concat();
    (String::from_utf8_lossy(&printed).into_owned(), units)
}

#[test]
fn sources_txt_lists_the_directories_whose_cpp_files_are_compiled() {
    let dir = scratch_dir().join("sources");
    let files = [
        "a/z.cpp",
        "a/m.cpp",
        "a/.cpp",
        "a/n.hpp",
        "a/notes.txt",
        "a/deeper/d.cpp",
        "b/x.cpp",
        "c/y.cpp",
    ];
    let (_, units) = run_build_script(
        &dir,
        "# the core\ncore a\n\n  core\tb  # too\n",
        &files,
        0,
        4,
    );
    assert_eq!(
        units,
        [
            "// Generated by build.rs.\n#include \"PKG/a/m.cpp\"\n#include \"PKG/a/z.cpp\"\n\
          #include \"PKG/b/x.cpp\"\n"
        ]
    );

    // The files listed as optimised make units of their own, first, at -Og;
    // the rest of the core is compiled at -O0.
    let sources = "core a\ncore b\noptimised b/x.cpp\noptimised a/z.cpp\n";
    let (output, units) = run_build_script(&dir, sources, &files, 0, 4);
    assert_eq!(
        units,
        [
            "// Generated by build.rs.\n#include \"PKG/a/z.cpp\"\n#include \"PKG/b/x.cpp\"\n",
            "// Generated by build.rs.\n#include \"PKG/a/m.cpp\"\n",
        ]
    );
    let levels = unit_levels(&output);
    assert_eq!(
        levels,
        ["quillmark_core_0.o \"-Og\"", "quillmark_core_1.o \"-O0\""],
        "in:\n{output}"
    );

    for (sources, message) in [
        (
            "core a\ntool b extra\n",
            "sources.txt:2: expected `core`, `tool` or `optimised` and a path, found \
             `tool b extra`",
        ),
        (
            "library a\n",
            "sources.txt:1: expected `core`, `tool` or `optimised` and a path",
        ),
        (
            "core a\ncore missing\n",
            "sources.txt lists missing, which cannot be read",
        ),
        (
            "core a\noptimised c/y.cpp\n",
            "sources.txt lists c/y.cpp as optimised, which is no source of a `core` directory",
        ),
    ] {
        let (output, _) = run_build_script(&dir, sources, &files, 0, 4);
        assert!(
            output.contains(message),
            "with {sources:?}, no `{message}` in:\n{output}"
        );
    }
}

#[test]
fn the_core_is_cut_into_one_unit_fewer_than_cargo_runs_jobs() {
    let dir = scratch_dir().join("jobs");
    let files = [
        "a/o1.cpp", "a/o2.cpp", "a/p1.cpp", "a/p2.cpp", "a/p3.cpp", "b/o3.cpp", "b/p4.cpp",
    ];
    let sources = "core a\ncore b\noptimised a/o1.cpp\noptimised a/o2.cpp\noptimised b/o3.cpp\n";
    // Files of 12 KB: the three optimised ones make two units at most, the
    // four plain ones two as well; a plain unit may take files of both
    // directories.
    let one_each: &[&str] = &["a/o1 a/o2 b/o3", "a/p1 a/p2 a/p3 b/p4"];
    let more_plain: &[&str] = &["a/o1 a/o2 b/o3", "a/p1 a/p2", "a/p3 b/p4"];
    let most: &[&str] = &["a/o1 a/o2", "b/o3", "a/p1 a/p2", "a/p3 b/p4"];
    for (jobs, expected, optimised) in [
        (1, one_each, 1),
        (2, one_each, 1),
        (3, one_each, 1),
        (4, more_plain, 1),
        (5, most, 2),
        (9, most, 2),
    ] {
        let (output, units) = run_build_script(&dir, sources, &files, 12_000, jobs);
        let mut found = Vec::new();
        for unit in &units {
            let mut names = Vec::new();
            for line in unit
                .lines()
                .filter_map(|line| line.strip_prefix("#include \"PKG/"))
            {
                names.push(line.trim_end_matches(".cpp\""));
            }
            found.push(names.join(" "));
        }
        assert_eq!(found, expected, "with -j {jobs}");
        let mut levels = Vec::new();
        for index in 0..units.len() {
            let level = if index < optimised { "-Og" } else { "-O0" };
            levels.push(format!("quillmark_core_{index}.o \"{level}\""));
        }
        assert_eq!(unit_levels(&output), levels, "with -j {jobs}:\n{output}");
    }
}
