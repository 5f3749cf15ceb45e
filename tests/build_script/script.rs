//! The build script itself, run as cargo runs it but with stand-in tools:
//! which units it compiles at which level, through which wrapper, what it
//! says when a compiler cannot be run, and how many compilers it runs at
//! once, with cargo's jobserver and without.
#![cfg(target_os = "linux")]

use std::collections::BTreeMap;
use std::fs;
use std::io::Read;
use std::os::unix::fs::{OpenOptionsExt, PermissionsExt};
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

fn repo() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("../..")
        .canonicalize()
        .expect("the repository")
}

/// A directory of its own for `name`, beside the test binaries.
fn scratch(name: &str) -> PathBuf {
    let exe = std::env::current_exe().expect("path of the test binary");
    let dir = exe
        .ancestors()
        .nth(3)
        .expect("a target directory above the test binary")
        .join("build-script")
        .join(name);
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).expect("create the scratch directory");
    dir
}

fn executable(path: &Path, script: &str) {
    fs::write(path, script).expect("write a stand-in tool");
    fs::set_permissions(path, fs::Permissions::from_mode(0o755)).expect("make it executable");
}

/// Stand-ins in `dir`: `c++`, which notes when it starts and ends in
/// `$QM_TIMES`, sleeps `$QM_SLEEP` seconds and writes an empty object; and
/// the wrappers `ccache` and `sccache`, which note in `$QM_WRAPPED` that
/// they ran and run the rest of their command.
fn stand_ins(dir: &Path) {
    executable(
        &dir.join("c++"),
        "#!/bin/sh\necho \"start $(date +%s%N)\" >>\"$QM_TIMES\"\nout=\nprev=\n\
         for arg in \"$@\"; do [ \"$prev\" = -o ] && out=\"$arg\"; prev=\"$arg\"; done\n\
         sleep \"${QM_SLEEP:-0}\"\n: >\"$out\"\necho \"end $(date +%s%N)\" >>\"$QM_TIMES\"\n",
    );
    for wrapper in ["ccache", "sccache"] {
        executable(
            &dir.join(wrapper),
            &format!("#!/bin/sh\necho {wrapper} >>\"$QM_WRAPPED\"\nexec \"$@\"\n"),
        );
    }
}

/// Runs the build script as cargo would for this package, with `vars` on
/// top of the variables cargo sets, in an output directory of its own.
fn run_script(dir: &Path, vars: &[(&str, &str)]) -> Output {
    run_script_through(
        Path::new(env!("CARGO_BIN_EXE_quillmark-build-script")),
        dir,
        vars,
    )
}

/// `run_script`, through `program`, which runs the script in turn.
fn run_script_through(program: &Path, dir: &Path, vars: &[(&str, &str)]) -> Output {
    let out_dir = dir.join("out");
    fs::create_dir_all(&out_dir).expect("create OUT_DIR");
    let mut command = Command::new(program);
    for name in [
        "CXX",
        "CXXFLAGS",
        "AR",
        "CARGO_MAKEFLAGS",
        "RUSTC_WRAPPER",
        "CARGO_FEATURE_TOOLS",
        "DEP_QUILLMARK_INCLUDE",
        "DEP_QUILLMARK_INPUTS",
        "OPT_LEVEL",
        "NUM_JOBS",
        "CXXSTDLIB",
    ] {
        command.env_remove(name);
    }
    let host = "x86_64-unknown-linux-gnu";
    command
        .env("OUT_DIR", &out_dir)
        .env("CARGO_MANIFEST_DIR", repo().join("core"))
        .env("TARGET", host)
        .env("HOST", host)
        .env("CARGO_CFG_TARGET_OS", "linux")
        .env("AR", "/bin/true")
        .env("QM_TIMES", dir.join("times"))
        .env("QM_WRAPPED", dir.join("wrapped"))
        .env("OPT_LEVEL", "0")
        .env("NUM_JOBS", "2");
    for (name, value) in vars {
        command.env(name, value);
    }
    command.output().expect("the build script runs")
}

/// The words of each compile that the script printed, unquoted.
fn compiles(output: &Output) -> Vec<Vec<String>> {
    let stdout = String::from_utf8_lossy(&output.stdout);
    stdout
        .lines()
        .filter_map(|line| line.strip_prefix("running: "))
        .map(|line| {
            // Each compile runs in the output directory.
            let (_, line) = line.split_once("\" && ").expect("cd OUT_DIR &&");
            let line = line.trim_start_matches('"').trim_end_matches('"');
            line.split("\" \"").map(str::to_string).collect()
        })
        .collect()
}

fn unit_name(words: &[String]) -> String {
    let source = &words[words.len() - 3];
    source.rsplit('/').next().unwrap_or(source).to_string()
}

fn text(output: &Output) -> String {
    format!(
        "{}{}",
        String::from_utf8_lossy(&output.stdout),
        String::from_utf8_lossy(&output.stderr)
    )
}

/// The level of each unit that `output` compiled, by the unit's name.
fn levels(case: &str, output: &Output) -> BTreeMap<String, String> {
    let mut levels = BTreeMap::new();
    for words in compiles(output) {
        let mut seen = std::collections::BTreeSet::new();
        for word in &words {
            assert!(
                seen.insert(word) || word == "-I",
                "{case}: `{word}` twice in {words:?}"
            );
        }
        // Our four flags, the level, then the include directories.
        let level_end = words.iter().position(|word| word == "-I").expect("-I");
        levels.insert(unit_name(&words), words[5..level_end].join(" "));
    }
    levels
}

/// The values of the instructions `cargo:<key>=` that `output` printed.
fn instructions(output: &Output, key: &str) -> Vec<String> {
    let prefix = format!("cargo:{key}=");
    String::from_utf8_lossy(&output.stdout)
        .lines()
        .filter_map(|line| line.strip_prefix(&prefix))
        .map(str::to_string)
        .collect()
}

#[test]
fn the_core_s_units_are_at_the_lean_levels_unless_built_optimised_for_the_tools() {
    let dir = scratch("levels");
    stand_ins(&dir);
    let cxx = dir.join("c++").display().to_string();
    // (the `tools` feature, OPT_LEVEL, the levels of the core's units)
    for (tools, opt_level, core_levels) in [
        ("", "0", &["-Og -fno-inline", "-O0"][..]),
        ("", "3", &["-Og -fno-inline", "-O0"][..]),
        ("1", "0", &["-Og -fno-inline", "-O0"][..]),
        ("1", "3", &["-O2"][..]),
        ("1", "s", &["-O2"][..]),
    ] {
        let case = format!("tools {tools:?}, OPT_LEVEL {opt_level}");
        let _ = fs::remove_dir_all(dir.join("out"));
        let vars = [
            ("CXX", cxx.as_str()),
            ("CARGO_FEATURE_TOOLS", tools),
            ("OPT_LEVEL", opt_level),
        ];
        let output = run_script(&dir, &vars);
        assert!(output.status.success(), "{case}:\n{}", text(&output));
        let levels = levels(&case, &output);
        assert!(!levels.is_empty(), "{case}");
        for (unit, level) in &levels {
            assert!(unit.starts_with("quillmark_core_"), "{case}: {levels:?}");
            assert!(core_levels.contains(&level.as_str()), "{case}: {levels:?}");
        }
        for level in core_levels {
            assert!(
                levels.values().any(|found| found == level),
                "{case}: no core unit at {level}: {levels:?}"
            );
        }
        // What the core hands its dependents.
        let include = repo().join("core/src").display().to_string();
        assert_eq!(instructions(&output, "include"), [include], "{case}");
        assert_eq!(instructions(&output, "builder").len(), 1, "{case}");
        assert_eq!(
            instructions(&output, "rustc-link-lib"),
            ["static=quillmark_core", "stdc++"],
            "{case}"
        );
        // Run again unchanged, nothing is compiled.
        let again = run_script(&dir, &vars);
        assert!(
            again.status.success() && compiles(&again).is_empty(),
            "{case}, again:\n{}",
            text(&again)
        );
    }
}

#[test]
fn run_for_the_tools_it_compiles_their_units_over_the_core_s_headers() {
    let dir = scratch("tools");
    stand_ins(&dir);
    let cxx = dir.join("c++").display().to_string();
    let core = run_script(&dir, &[("CXX", &cxx)]);
    assert!(core.status.success(), "{}", text(&core));
    let inputs = instructions(&core, "inputs").remove(0);
    let include = instructions(&core, "include").remove(0);
    let tools = repo().join("tools/cargo-quillmark");
    let out_dir = dir.join("tools-out");
    for (opt_level, expected) in [("0", "-Og -fno-inline"), ("3", "-O2")] {
        let case = format!("OPT_LEVEL {opt_level}");
        let _ = fs::remove_dir_all(&out_dir);
        fs::create_dir_all(&out_dir).expect("create OUT_DIR");
        let vars = [
            ("CXX", cxx.as_str()),
            ("OPT_LEVEL", opt_level),
            ("OUT_DIR", out_dir.to_str().expect("a Unicode path")),
            (
                "CARGO_MANIFEST_DIR",
                tools.to_str().expect("a Unicode path"),
            ),
            ("DEP_QUILLMARK_INCLUDE", &include),
            ("DEP_QUILLMARK_INPUTS", &inputs),
        ];
        let output = run_script(&dir, &vars);
        assert!(output.status.success(), "{case}:\n{}", text(&output));
        let levels = levels(&case, &output);
        // One unit at least for each of the tools' directories.
        assert!(levels.len() >= 2, "{case}: {levels:?}");
        for (unit, level) in &levels {
            assert!(unit.starts_with("quillmark_tool_"), "{case}: {levels:?}");
            assert_eq!(level, expected, "{case}: {levels:?}");
        }
        // The tools' rooms (`input/...`) under `src/`, their own directory
        // for `lex/...`, then the core's headers.
        let words = &compiles(&output)[0];
        let first = words.iter().position(|word| word == "-I").expect("-I");
        let rooms = tools.join("src");
        assert_eq!(
            words[first..first + 6],
            [
                "-I",
                rooms.to_str().unwrap(),
                "-I",
                tools.to_str().unwrap(),
                "-I",
                include.as_str()
            ],
            "{case}"
        );
        assert_eq!(
            instructions(&output, "rustc-link-lib"),
            ["static=quillmark_expand", "stdc++"],
            "{case}"
        );
        assert!(instructions(&output, "builder").is_empty(), "{case}");
        let again = run_script(&dir, &vars);
        assert!(
            again.status.success() && compiles(&again).is_empty(),
            "{case}, again:\n{}",
            text(&again)
        );
    }
    // A change in the core's inputs compiles every one of the tools' units
    // again.
    let before = fs::read_to_string(&inputs).expect("the core's times");
    fs::write(&inputs, format!("{before}changed\n")).expect("change them");
    let output = run_script(
        &dir,
        &[
            ("CXX", &cxx),
            ("OPT_LEVEL", "3"),
            ("OUT_DIR", out_dir.to_str().unwrap()),
            ("CARGO_MANIFEST_DIR", tools.to_str().unwrap()),
            ("DEP_QUILLMARK_INCLUDE", &include),
            ("DEP_QUILLMARK_INPUTS", &inputs),
        ],
    );
    fs::write(&inputs, before).expect("restore them");
    assert!(output.status.success(), "{}", text(&output));
    let units = fs::read_dir(&out_dir)
        .expect("the tools' OUT_DIR")
        .filter(|entry| {
            let name = entry.as_ref().expect("an entry").file_name();
            let name = name.to_string_lossy();
            name.starts_with("quillmark_tool_") && name.ends_with(".cpp")
        })
        .count();
    assert_eq!(compiles(&output).len(), units, "{}", text(&output));
}

#[test]
fn wrappers_and_arguments_come_from_cxx_or_rustc_wrapper() {
    let dir = scratch("wrappers");
    stand_ins(&dir);
    let tool = |name: &str| dir.join(name).display().to_string();
    let (cxx, ccache, sccache) = (tool("c++"), tool("ccache"), tool("sccache"));
    let with_ccache = format!("{ccache} {cxx} -DFROM_CXX");
    // (variables, the words that start each compile, the wrapper that ran)
    for (vars, start, wrapped) in [
        (
            vec![("CXX", with_ccache.as_str())],
            vec![ccache.as_str(), cxx.as_str()],
            "ccache",
        ),
        (
            vec![
                ("CXX_x86_64-unknown-linux-gnu", with_ccache.as_str()),
                ("CXX", "/nonexistent/c++"),
            ],
            vec![ccache.as_str(), cxx.as_str()],
            "ccache",
        ),
        (
            vec![("CXX", cxx.as_str()), ("RUSTC_WRAPPER", sccache.as_str())],
            vec![sccache.as_str(), cxx.as_str()],
            "sccache",
        ),
        (
            vec![
                ("CXX", with_ccache.as_str()),
                ("RUSTC_WRAPPER", sccache.as_str()),
            ],
            vec![ccache.as_str(), cxx.as_str()],
            "ccache",
        ),
        (
            vec![
                ("CXX", cxx.as_str()),
                ("RUSTC_WRAPPER", sccache.as_str()),
                ("QUILLMARK_NO_RUSTC_WRAPPER", "1"),
            ],
            vec![cxx.as_str()],
            "",
        ),
        (
            vec![("CXX", cxx.as_str()), ("RUSTC_WRAPPER", ccache.as_str())],
            vec![cxx.as_str()],
            "",
        ),
    ] {
        let _ = fs::remove_dir_all(dir.join("out"));
        let _ = fs::remove_file(dir.join("wrapped"));
        let output = run_script(&dir, &vars);
        assert!(output.status.success(), "{vars:?}:\n{}", text(&output));
        let commands = compiles(&output);
        assert!(!commands.is_empty(), "{vars:?}");
        for words in &commands {
            assert_eq!(&words[..start.len()], &start[..], "{vars:?}");
            assert_eq!(words[start.len()], "-std=c++20", "{vars:?}");
            let from_cxx = words.iter().position(|word| word == "-DFROM_CXX");
            if vars[0].1 == with_ccache {
                // After our flags and the level, where CXXFLAGS go too.
                assert!(
                    from_cxx > words.iter().position(|word| word == "-fdata-sections"),
                    "{words:?}"
                );
            }
        }
        let ran = fs::read_to_string(dir.join("wrapped")).unwrap_or_default();
        let expected: Vec<&str> = if wrapped.is_empty() {
            vec![]
        } else {
            vec![wrapped; commands.len()]
        };
        assert_eq!(ran.lines().collect::<Vec<_>>(), expected, "{vars:?}");
    }
}

#[test]
fn a_compiler_that_cannot_be_run_is_named_with_the_variable_it_came_from() {
    let dir = scratch("messages");
    stand_ins(&dir);
    let cxx = dir.join("c++").display().to_string();
    let empty_path = dir.join("empty");
    fs::create_dir_all(&empty_path).expect("an empty PATH");
    let missing_wrapper = format!("/nonexistent/ccache {cxx}");
    for (vars, message) in [
        (vec![("CXX", "/nonexistent/c++")], "`/nonexistent/c++` (from CXX) cannot be run: No such file"),
        (vec![("TARGET_CXX", "/nonexistent/g++")], "`/nonexistent/g++` (from TARGET_CXX) cannot be run"),
        (vec![("CXX_x86_64_unknown_linux_gnu", "/nonexistent/g++ -m64")], "`/nonexistent/g++` (from CXX_x86_64_unknown_linux_gnu) cannot be run"),
        (vec![("PATH", empty_path.to_str().unwrap())], "`c++` (the default; CXX is not set) cannot be run"),
        (
            vec![("TARGET", "riscv64-quillmark-none"), ("PATH", empty_path.to_str().unwrap())],
            "`riscv64-quillmark-none-g++` (the default for riscv64-quillmark-none; CXX is not set) cannot be run",
        ),
        (vec![("CXX", missing_wrapper.as_str())], "the compiler wrapper `/nonexistent/ccache` (from CXX) cannot be run"),
        (vec![("CXX", cxx.as_str()), ("RUSTC_WRAPPER", "/nonexistent/sccache")], "the compiler wrapper `/nonexistent/sccache` (from RUSTC_WRAPPER) cannot be run"),
    ] {
        let output = run_script(&dir, &vars);
        let printed = text(&output);
        assert!(!output.status.success(), "{vars:?}:\n{printed}");
        assert!(printed.contains(message), "{vars:?}: no `{message}` in:\n{printed}");
        assert_eq!(printed.matches("error: ").count(), 1, "{vars:?}:\n{printed}");
    }
}

/// The most stand-in compilers that ran at once, from their notes.
fn most_at_once(times: &Path) -> usize {
    let notes = fs::read_to_string(times).unwrap_or_default();
    let mut events: Vec<(u128, i32)> = notes
        .lines()
        .filter_map(|line| {
            let (kind, time) = line.split_once(' ')?;
            Some((time.parse().ok()?, if kind == "start" { 1 } else { -1 }))
        })
        .collect();
    // An end and a start at the same time do not overlap.
    events.sort();
    let (mut running, mut most) = (0, 0);
    for (_, change) in events {
        running += change;
        most = most.max(running);
    }
    most as usize
}

/// A named pipe in `dir` holding `tokens`, as a jobserver, and its owner's
/// end, which reads without waiting.
fn jobserver(dir: &Path, tokens: usize) -> (PathBuf, fs::File) {
    let path = dir.join("jobserver");
    let _ = fs::remove_file(&path);
    assert!(Command::new("mkfifo")
        .arg(&path)
        .status()
        .expect("mkfifo")
        .success());
    let owner = fs::OpenOptions::new()
        .read(true)
        .write(true)
        .custom_flags(0o4000)
        .open(&path)
        .expect("open the jobserver");
    std::io::Write::write_all(&mut &owner, &vec![b'+'; tokens]).expect("write the tokens");
    (path, owner)
}

fn tokens_left(owner: &fs::File) -> usize {
    let mut buffer = [0u8; 64];
    (&*owner).read(&mut buffer).unwrap_or(0)
}

#[test]
fn no_more_compilers_run_at_once_than_the_jobserver_or_num_jobs_allows() {
    let dir = scratch("jobs");
    stand_ins(&dir);
    let cxx = dir.join("c++").display().to_string();
    let script = env!("CARGO_BIN_EXE_quillmark-build-script");
    let tools = repo().join("tools/cargo-quillmark").display().to_string();
    let include = repo().join("core/src").display().to_string();
    let inputs = dir.join("inputs").display().to_string();
    fs::write(&inputs, "").expect("write the core's times");
    // (NUM_JOBS, the jobserver's free tokens and its form, the most at once)
    for (jobs, tokens, form, most) in [
        ("1", None, "", 1),
        ("4", None, "", 4),
        ("4", Some(0), "fifo", 1),
        ("4", Some(1), "fifo", 2),
        ("4", Some(0), "pipe", 1),
        ("4", Some(2), "pipe", 3),
        ("2", None, "", 2),
        ("2", Some(3), "pipe", 2),
    ] {
        let case = format!("NUM_JOBS {jobs}, {tokens:?} tokens in a {form}");
        let _ = fs::remove_dir_all(dir.join("out"));
        let _ = fs::remove_file(dir.join("times"));
        let owner = tokens.map(|tokens| jobserver(&dir, tokens));
        // Run for the tools, whose units outnumber the jobs.
        let mut vars = vec![
            ("CXX", cxx.clone()),
            ("NUM_JOBS", jobs.to_string()),
            ("QM_SLEEP", "0.3".to_string()),
            ("CARGO_MANIFEST_DIR", tools.clone()),
            ("DEP_QUILLMARK_INCLUDE", include.clone()),
            ("DEP_QUILLMARK_INPUTS", inputs.clone()),
        ];
        let output = match (&owner, form) {
            (Some((path, _)), "fifo") => {
                vars.push((
                    "CARGO_MAKEFLAGS",
                    format!("-j --jobserver-auth=fifo:{}", path.display()),
                ));
                let vars: Vec<(&str, &str)> = vars
                    .iter()
                    .map(|(name, value)| (*name, value.as_str()))
                    .collect();
                run_script(&dir, &vars)
            }
            (Some((path, _)), _) => {
                // Descriptors 3 and 4 inherited from the shell, as from cargo.
                vars.push((
                    "CARGO_MAKEFLAGS",
                    "-j --jobserver-fds=3,4 --jobserver-auth=3,4".to_string(),
                ));
                vars.push(("QM_SCRIPT", script.to_string()));
                vars.push(("QM_JOBSERVER", path.display().to_string()));
                let vars: Vec<(&str, &str)> = vars
                    .iter()
                    .map(|(name, value)| (*name, value.as_str()))
                    .collect();
                let shell = dir.join("with-descriptors");
                executable(
                    &shell,
                    "#!/bin/sh\nexec 3<>\"$QM_JOBSERVER\" 4<>\"$QM_JOBSERVER\" \"$QM_SCRIPT\"\n",
                );
                run_script_through(&shell, &dir, &vars)
            }
            (None, _) => {
                let vars: Vec<(&str, &str)> = vars
                    .iter()
                    .map(|(name, value)| (*name, value.as_str()))
                    .collect();
                run_script(&dir, &vars)
            }
        };
        assert!(output.status.success(), "{case}:\n{}", text(&output));
        assert!(compiles(&output).len() > 4, "{case}: the tools' units");
        assert_eq!(most_at_once(&dir.join("times")), most, "{case}");
        if let (Some((_, owner)), Some(tokens)) = (&owner, tokens) {
            assert_eq!(tokens_left(owner), tokens, "{case}: every token given back");
        }
    }
}

#[test]
fn under_cargo_the_compilers_keep_to_its_jobs() {
    let dir = scratch("cargo");
    stand_ins(&dir);
    for jobs in ["1", "2"] {
        let _ = fs::remove_file(dir.join("times"));
        // The library then fails to link the archive that was never made,
        // which is no concern here.
        let output = Command::new(env!("CARGO"))
            .args([
                "build",
                "--lib",
                "--offline",
                "-vv",
                "-j",
                jobs,
                "--manifest-path",
            ])
            .arg(repo().join("Cargo.toml"))
            .env("CARGO_TARGET_DIR", dir.join(format!("target-{jobs}")))
            .env("CXX", dir.join("c++"))
            .env("AR", "/bin/true")
            .env("QM_TIMES", dir.join("times"))
            .env("QM_SLEEP", "0.3")
            .env_remove("RUSTC_WRAPPER")
            .env_remove("CXXFLAGS")
            .output()
            .expect("cargo runs");
        let printed = text(&output);
        assert_eq!(
            printed.matches("] running: ").count(),
            2,
            "-j {jobs}:\n{printed}"
        );
        assert_eq!(
            most_at_once(&dir.join("times")).to_string(),
            jobs,
            "-j {jobs}:\n{printed}"
        );
    }
}

#[test]
fn after_a_compile_fails_no_other_starts() {
    let dir = scratch("stop");
    // Fails on the units, and compiles the probe that tells it from a
    // compiler without C++20.
    let failing = dir.join("failing-c++");
    executable(
        &failing,
        "#!/bin/sh\ncase \"$*\" in *quillmark_core_*)\n  \
         echo 'lib.cpp:1:1: error: stand-in error' >&2; exit 1 ;;\nesac\nexec c++ \"$@\"\n",
    );
    let cxx = failing.display().to_string();
    for jobs in ["1", "2"] {
        let _ = fs::remove_dir_all(dir.join("out"));
        let output = run_script(&dir, &[("CXX", &cxx), ("NUM_JOBS", jobs)]);
        let printed = text(&output);
        assert!(!output.status.success(), "-j {jobs}:\n{printed}");
        // Those that ran beside the first to fail end; no more start.
        assert_eq!(
            compiles(&output).len().to_string(),
            jobs,
            "-j {jobs}:\n{printed}"
        );
        assert_eq!(
            printed
                .matches("error: the C++ compiler failed (exit status: 1): cd \"")
                .count(),
            1,
            "-j {jobs}:\n{printed}"
        );
    }
}

#[test]
fn an_archiver_that_refuses_the_target_archives_without_it() {
    let dir = scratch("archiver");
    stand_ins(&dir);
    let cxx = dir.join("c++").display().to_string();
    // Refuses options, as llvm-ar and BSD ar refuse `--target=`, and notes
    // each command that it accepts in `$QM_AR`.
    let ar = dir.join("plain-ar");
    executable(
        &ar,
        "#!/bin/sh\ncase \"$1\" in -*) echo \"unknown option $1\" >&2; exit 1 ;; esac\n\
         echo \"$1\" >>\"$QM_AR\"\n: >\"$2\"\n",
    );
    let log = dir.join("ar-log");
    for (cxxflags, case) in [("", "a plain compile"), ("-flto", "an LTO compile")] {
        let _ = fs::remove_dir_all(dir.join("out"));
        let _ = fs::remove_file(&log);
        let vars = [
            ("CXX", cxx.as_str()),
            ("CXXFLAGS", cxxflags),
            ("AR", ar.to_str().expect("a Unicode path")),
            ("QM_AR", log.to_str().expect("a Unicode path")),
        ];
        let output = run_script(&dir, &vars);
        let printed = text(&output);
        assert!(output.status.success(), "{case}:\n{printed}");
        // The refusal is the script's to handle, not the user's to read.
        assert!(!printed.contains("unknown option"), "{case}:\n{printed}");
        assert_eq!(
            fs::read_to_string(&log).expect("the archiver ran"),
            "crs\n",
            "{case}"
        );
        assert!(dir.join("out/libquillmark_core.a").exists(), "{case}");
    }
}
