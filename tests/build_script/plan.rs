//! The build script's plan, called with tables of cases: how `sources.txt`
//! is read, how files become units at which level and under which name,
//! how a compiler variable is read, the words of each compile, when an
//! object is reused, what a failed build says, the runtime to link, and
//! where the jobserver is.

// Every module of the script: those that run processes or reach cargo
// compile here too, so that none of them may lean on the script's root.
#[allow(dead_code)]
#[path = "../../core/compile/jobs.rs"]
mod jobs;
#[allow(dead_code)]
#[path = "../../core/compile/jobserver.rs"]
mod jobserver;
#[allow(dead_code)]
#[path = "../../core/compile/plan.rs"]
mod plan;
#[allow(dead_code)]
#[path = "../../core/compile/script.rs"]
mod script;
#[allow(dead_code)]
#[path = "../../core/compile/text.rs"]
mod text;
#[allow(dead_code)]
#[path = "../../core/compile/toolchain.rs"]
mod toolchain;

use plan::{Compiler, Failure, Level, Units};

fn strings(words: &[&str]) -> Vec<String> {
    words.iter().map(|word| word.to_string()).collect()
}

#[test]
fn sources_txt_is_read_in_one_pass_with_its_errors_at_their_line() {
    let list = plan::read_list(
        "# the core\ncore src\n\n  core\tsrc/syntax  # too\ntool src/lex\noptimised src/lib.cpp\n\
         tool tools/x#no space before the comment",
    )
    .expect("a valid list");
    assert_eq!(list.core, ["src", "src/syntax"]);
    assert_eq!(list.tool, ["src/lex", "tools/x"]);
    assert_eq!(list.optimised, ["src/lib.cpp"]);

    for (text, message) in [
        ("core a\ntool b extra\n", "sources.txt:2: expected `core`, `tool` or `optimised` and a path, found `tool b extra`"),
        ("library a", "sources.txt:1: expected `core`, `tool` or `optimised` and a path, found `library a`"),
        ("core a\n\n# c\ncore\n", "sources.txt:4: expected `core`, `tool` or `optimised` and a path, found `core`"),
        ("core a # b\noptimised a/x.cpp y\n", "sources.txt:2:"),
    ] {
        let error = match plan::read_list(text) {
            Ok(_) => panic!("{text:?} was read"),
            Err(error) => error,
        };
        assert!(error.starts_with(message), "{text:?}: {error}");
    }
}

#[test]
fn the_core_makes_as_many_units_as_jobs_up_to_two_a_level() {
    // (optimised bytes, plain bytes, jobs) -> (optimised units, plain units)
    for (optimised, plain, jobs, expected) in [
        (30_000, 30_000, 1, (1, 1)),
        (30_000, 30_000, 2, (1, 1)),
        (30_000, 30_000, 3, (1, 1)),
        (30_000, 30_000, 4, (1, 2)),
        (40_000, 30_000, 4, (2, 1)),
        (30_000, 30_000, 5, (2, 2)),
        (30_000, 30_000, 64, (2, 2)),
        (30_000, 30_000, u64::MAX, (2, 2)),
        // Fewer bytes than two units' worth make one unit.
        (7_999, 30_000, 4, (1, 2)),
        (15_999, 16_000, 4, (1, 2)),
        // A level without files makes no unit.
        (0, 30_000, 4, (0, 2)),
        (30_000, 0, 1, (1, 0)),
        (0, 0, 4, (0, 0)),
    ] {
        assert_eq!(
            plan::unit_counts(optimised, plain, jobs),
            expected,
            "{optimised} and {plain} bytes, -j {jobs}"
        );
    }
}

/// Sizes by the file's name: `a/o1.cpp` holds 1 KB less than `a/o2.cpp`,
/// and so on, so that the cuts fall where sizes decide.
fn size_by_name(path: &str) -> u64 {
    match path.rsplit('/').next().unwrap_or(path) {
        "big.cpp" => 50_000,
        "o1.cpp" | "p1.cpp" => 9_000,
        "o2.cpp" | "p2.cpp" => 10_000,
        "o3.cpp" | "p3.cpp" => 11_000,
        _ => 12_000,
    }
}

fn included(text: &str) -> String {
    text.lines()
        .filter_map(|line| line.strip_prefix("#include \""))
        .map(|line| line.trim_end_matches('"'))
        .collect::<Vec<_>>()
        .join(" ")
}

#[test]
fn files_are_cut_in_order_where_a_file_s_middle_falls() {
    for (files, count, expected) in [
        (
            &["a/o1.cpp", "a/o2.cpp", "a/o3.cpp"][..],
            1,
            &["a/o1.cpp a/o2.cpp a/o3.cpp"][..],
        ),
        (
            &["a/o1.cpp", "a/o2.cpp", "a/o3.cpp"],
            2,
            &["a/o1.cpp a/o2.cpp", "a/o3.cpp"],
        ),
        (
            &["a/o1.cpp", "a/o2.cpp", "a/o3.cpp", "a/p4.cpp"],
            2,
            &["a/o1.cpp a/o2.cpp", "a/o3.cpp a/p4.cpp"],
        ),
        (
            &["a/o1.cpp", "a/o2.cpp", "a/o3.cpp"],
            3,
            &["a/o1.cpp", "a/o2.cpp", "a/o3.cpp"],
        ),
        // A file larger than a unit makes fewer units.
        (&["a/big.cpp", "a/o1.cpp"], 3, &["a/big.cpp", "a/o1.cpp"]),
        (&["a/o1.cpp"], 4, &["a/o1.cpp"]),
        (&[], 2, &[]),
        // Includes use forward slashes, whatever the host's paths hold.
        (&["c:\\a\\o1.cpp"], 1, &["c:/a/o1.cpp"]),
    ] {
        let mut texts = Vec::new();
        plan::group_into_units(&strings(files), size_by_name, count, &mut texts);
        let found: Vec<String> = texts.iter().map(|text| included(text)).collect();
        assert_eq!(found, expected, "{files:?} into {count}");
        for text in &texts {
            assert!(
                text.starts_with("// Generated by build.rs.\n#include \""),
                "{text}"
            );
        }
    }
}

#[test]
fn the_listed_files_make_the_optimised_units_first() {
    let sources = strings(&["/r/a/o1.cpp", "/r/a/p1.cpp", "/r/b/o2.cpp", "/r/b/p2.cpp"]);
    let listed = strings(&["b/o2.cpp", "a/o1.cpp"]);
    for (jobs, expected, ends) in [
        (
            2,
            &["/r/a/o1.cpp /r/b/o2.cpp", "/r/a/p1.cpp /r/b/p2.cpp"][..],
            (1, 2),
        ),
        (
            5,
            &["/r/a/o1.cpp", "/r/b/o2.cpp", "/r/a/p1.cpp", "/r/b/p2.cpp"][..],
            (2, 4),
        ),
    ] {
        let units = plan::core_units(&sources, "/r", listed.clone(), size_by_name, jobs)
            .expect("both listed files are sources");
        let texts: Vec<String> = units.texts.iter().map(|text| included(text)).collect();
        assert_eq!(texts, expected, "-j {jobs}");
        assert_eq!((units.optimised_end, units.core_end), ends, "-j {jobs}");
    }

    // Either slash names the same file; a listed file that is no source,
    // or is listed twice, is an error that names it.
    let windows = strings(&["C:\\r\\a\\o1.cpp", "C:\\r\\a\\p1.cpp"]);
    let units = plan::core_units(&windows, "C:\\r", strings(&["a/o1.cpp"]), size_by_name, 2)
        .expect("a/o1.cpp is C:\\r\\a\\o1.cpp");
    assert_eq!(units.optimised_end, 1);
    for wanted in [&["c/y.cpp"][..], &["a/o1.cpp", "a/o1.cpp"]] {
        let error = plan::core_units(&sources, "/r", strings(wanted), size_by_name, 4)
            .err()
            .expect("an error");
        let name = wanted[wanted.len() - 1];
        assert_eq!(
            error,
            format!("sources.txt lists {name} as optimised, which is no source of a `core` directory, or lists it twice")
        );
    }
}

fn level_name(level: Level) -> &'static str {
    match level {
        Level::Optimised => "optimised",
        Level::Plain => "plain",
        Level::Tool => "tool",
    }
}

#[test]
fn every_unit_is_at_the_tool_s_level_only_in_the_tools_optimised_build() {
    // Two optimised units, two plain, then one of the tool's.
    let units = Units {
        texts: strings(&["o", "o", "p", "p", "t"]),
        optimised_end: 2,
        core_end: 4,
    };
    let lean = ["optimised", "optimised", "plain", "plain", "optimised"];
    let tool = ["tool"; 5];
    for (for_tools, opt_level, expected) in [
        (false, "0", &lean),
        (false, "3", &lean),
        (true, "0", &lean),
        (true, "", &lean),
        (true, "1", &tool),
        (true, "2", &tool),
        (true, "3", &tool),
        (true, "s", &tool),
        (true, "z", &tool),
    ] {
        let levels: Vec<&str> = (0..5)
            .map(|at| level_name(plan::unit_level(&units, at, for_tools, opt_level)))
            .collect();
        assert_eq!(
            &levels, expected,
            "for the tools {for_tools}, OPT_LEVEL {opt_level:?}"
        );
    }
}

#[test]
fn units_are_named_by_their_library_and_numbered_within_it() {
    // (optimised end, core end, units) -> names
    for (optimised_end, core_end, count, expected) in [
        (
            1,
            2,
            4,
            &[
                "quillmark_core_0",
                "quillmark_core_1",
                "quillmark_tool_0",
                "quillmark_tool_1",
            ][..],
        ),
        // The tools' own build, which has no core units.
        (0, 0, 2, &["quillmark_tool_0", "quillmark_tool_1"][..]),
        (
            2,
            3,
            3,
            &["quillmark_core_0", "quillmark_core_1", "quillmark_core_2"][..],
        ),
        (0, 0, 0, &[][..]),
    ] {
        let units = Units {
            texts: vec![String::new(); count],
            optimised_end,
            core_end,
        };
        assert_eq!(plan::unit_names(&units), expected);
    }
}

#[test]
fn an_object_is_reused_only_beside_a_stamp_of_the_same_command_and_times() {
    let stamp = plan::stamp("cd \"out\" && \"c++\"", "t1\nt2\n", "t3\n");
    assert_eq!(stamp, "cd \"out\" && \"c++\"\nt1\nt2\nt3\n");
    let other_command = plan::stamp("cd \"out\" && \"g++\"", "t1\nt2\n", "t3\n");
    let input_changed = plan::stamp("cd \"out\" && \"c++\"", "t1\nt9\n", "t3\n");
    let unit_changed = plan::stamp("cd \"out\" && \"c++\"", "t1\nt2\n", "t9\n");
    // (the object exists, the stamp found beside it) -> reused
    for (object, found, reused) in [
        (true, Some(stamp.as_str()), true),
        (false, Some(stamp.as_str()), false),
        (true, None, false),
        (true, Some(""), false),
        (true, Some(other_command.as_str()), false),
        (true, Some(input_changed.as_str()), false),
        (true, Some(unit_changed.as_str()), false),
        // A stamp cut short by a build that was stopped while writing it.
        (true, Some(&stamp[..stamp.len() - 1]), false),
    ] {
        assert_eq!(
            plan::reuse(object, found, &stamp),
            reused,
            "{object} {found:?}"
        );
    }
}

#[test]
fn a_failed_build_names_the_compiler_then_the_wrapper_then_the_commands() {
    let compiler = "`c++` (from CXX)";
    let wrapper = "`ccache` (from CXX)";
    let failures = "the C++ compiler failed (exit status: 1): cd \"o\" && \"c++\"";
    // (what the probe found, why a command did not start, the wrapper) -> the message
    for (probe, not_started, wrapper, expected) in [
        (
            "cannot be run: No such file or directory (os error 2)",
            "No such file or directory (os error 2)",
            wrapper,
            "quillmark needs a C++20 compiler (GCC 10+, Clang 12+ or MSVC 2019+), and `c++` \
             (from CXX) cannot be run: No such file or directory (os error 2).\n  command: cmd\n  \
             Install one, or point the build at one with CXX, e.g. `CXX=clang++-16 cargo build`.",
        ),
        (
            "does not compile C++20 with the build's flags",
            "",
            wrapper,
            "quillmark needs a C++20 compiler (GCC 10+, Clang 12+ or MSVC 2019+), and `c++` \
             (from CXX) does not compile C++20 with the build's flags.\n  command: cmd\n  \
             Install one, or point the build at one with CXX, e.g. `CXX=clang++-16 cargo build`.",
        ),
        // The compiler itself runs: the wrapper is what could not.
        (
            "",
            "No such file or directory (os error 2)",
            wrapper,
            "the compiler wrapper `ccache` (from CXX) cannot be run: No such file or directory \
             (os error 2).\n  command: cmd",
        ),
        // The sources' errors, which the compiler has shown.
        ("", "", wrapper, failures),
        // MSVC's toolchain names no wrapper.
        ("", "Access is denied. (os error 5)", "", failures),
    ] {
        let message = plan::failure_message(&Failure {
            compiler,
            wrapper,
            command: "cmd",
            probe,
            not_started,
            failures,
        });
        assert_eq!(message, expected, "{probe:?} {not_started:?} {wrapper:?}");
    }
}

#[test]
fn a_compiler_variable_is_split_into_wrapper_compiler_and_arguments() {
    // (value, whether it names an existing file, RUSTC_WRAPPER) -> (wrapper, compiler, arguments)
    for (value, exists, rustc_wrapper, expected) in [
        ("g++", false, "", ("", "g++", &[][..])),
        ("ccache g++", false, "", ("ccache", "g++", &[][..])),
        (
            "  /usr/bin/sccache\tclang++-16 -m32  -O1 ",
            false,
            "",
            ("/usr/bin/sccache", "clang++-16", &["-m32", "-O1"][..]),
        ),
        ("distcc g++", false, "", ("distcc", "g++", &[])),
        ("icecc g++", false, "", ("icecc", "g++", &[])),
        ("cachepot.exe g++", false, "", ("cachepot.exe", "g++", &[])),
        (
            "C:\\tools\\sccache.exe cl",
            false,
            "",
            ("C:\\tools\\sccache.exe", "cl", &[]),
        ),
        // A compiler with arguments, no wrapper.
        ("g++ -m32", false, "", ("", "g++", &["-m32"])),
        // A wrapper alone is the compiler; a name that only contains one is none.
        ("ccache", false, "", ("", "ccache", &[])),
        ("ccache-g++ -m32", false, "", ("", "ccache-g++", &["-m32"])),
        ("myccache g++", false, "", ("", "myccache", &["g++"])),
        // An existing file is the compiler, spaces and all.
        (
            "/opt/my tools/g++",
            true,
            "",
            ("", "/opt/my tools/g++", &[]),
        ),
        // RUSTC_WRAPPER when it also wraps C++ and CXX names no wrapper.
        ("g++", false, "sccache", ("sccache", "g++", &[])),
        (
            "g++",
            false,
            "/home/u/.cargo/bin/cachepot",
            ("/home/u/.cargo/bin/cachepot", "g++", &[]),
        ),
        (
            "/opt/my tools/g++",
            true,
            "sccache",
            ("sccache", "/opt/my tools/g++", &[]),
        ),
        ("ccache g++", false, "sccache", ("ccache", "g++", &[])),
        ("g++", false, "ccache", ("", "g++", &[])),
        ("g++", false, "/usr/bin/rustc-wrapper", ("", "g++", &[])),
    ] {
        let found = plan::read_compiler(value, exists, rustc_wrapper);
        let (wrapper, program, args) = expected;
        assert_eq!(
            (found.wrapper.as_str(), found.program.as_str(), found.args),
            (wrapper, program, strings(args)),
            "{value:?} (exists: {exists}, RUSTC_WRAPPER {rustc_wrapper:?})"
        );
    }
}

#[test]
fn each_compile_has_our_flags_once_then_the_level_then_the_user_s() {
    let compiler = Compiler {
        wrapper: "ccache".to_string(),
        program: "g++".to_string(),
        args: strings(&["-m32", "-O3"]),
    };
    let includes = strings(&["/r/src", "/r/lex"]);
    for (level, wrapped, expected) in [
        (Level::Optimised, true, "ccache g++ -std=c++20 -fPIC -ffunction-sections -fdata-sections -Og -fno-inline -m32 -O3 -I /r/src -I /r/lex -c u.cpp -o u.o"),
        (Level::Plain, true, "ccache g++ -std=c++20 -fPIC -ffunction-sections -fdata-sections -O0 -m32 -O3 -I /r/src -I /r/lex -c u.cpp -o u.o"),
        (Level::Tool, true, "ccache g++ -std=c++20 -fPIC -ffunction-sections -fdata-sections -O2 -m32 -O3 -I /r/src -I /r/lex -c u.cpp -o u.o"),
        // The probe runs the compiler itself.
        (Level::Optimised, false, "g++ -std=c++20 -fPIC -ffunction-sections -fdata-sections -Og -fno-inline -m32 -O3 -I /r/src -I /r/lex -c u.cpp -o u.o"),
    ] {
        let words = plan::compile_words(&compiler, wrapped, level, &includes, "u.cpp", "u.o");
        assert_eq!(words.join(" "), expected);
    }
}

#[test]
fn the_runtime_follows_cxxstdlib_then_the_last_stdlib_flag_then_the_target() {
    for (stdlib, flags, vendor, os, expected) in [
        (
            Some("c++abi"),
            &["-stdlib=libc++"][..],
            "unknown",
            "linux",
            "c++abi",
        ),
        (Some(""), &[][..], "unknown", "linux", ""),
        (
            None,
            &["-stdlib=libstdc++", "-stdlib=libc++"][..],
            "unknown",
            "linux",
            "c++",
        ),
        (
            None,
            &["-stdlib=libc++", "-O2", "-stdlib=libstdc++"][..],
            "apple",
            "macos",
            "stdc++",
        ),
        (None, &[][..], "unknown", "linux", "stdc++"),
        (None, &[][..], "apple", "macos", "c++"),
        (None, &[][..], "unknown", "freebsd", "c++"),
        (None, &[][..], "unknown", "openbsd", "c++"),
        (None, &[][..], "unknown", "android", "c++_shared"),
        (None, &[][..], "pc", "windows", "stdc++"),
    ] {
        assert_eq!(
            plan::runtime(stdlib, &strings(flags), vendor, os),
            expected,
            "{stdlib:?} {flags:?} {vendor} {os}"
        );
    }
}

#[test]
fn the_archiver_is_told_its_own_target_unless_a_compile_is_lto() {
    for (flags, expected) in [
        (&[][..], &["--target=default", "crs"][..]),
        (&["-O2", "-fno-lto"][..], &["--target=default", "crs"][..]),
        (&["-O2", "-flto"][..], &["crs"][..]),
        (&["-flto=thin", "-O2"][..], &["crs"][..]),
    ] {
        assert_eq!(plan::archive_words(&strings(flags)), expected, "{flags:?}");
    }
}

#[test]
fn the_jobserver_is_the_last_auth_flag_s_pipe_or_fifo() {
    for (makeflags, expected) in [
        (
            "-j --jobserver-fds=6,7 --jobserver-auth=6,7",
            "/proc/self/fd/6",
        ),
        ("-j4 --jobserver-auth=fifo:/tmp/GMfifo12", "/tmp/GMfifo12"),
        (
            "--jobserver-auth=3,4 -j --jobserver-auth=fifo:/tmp/f",
            "/tmp/f",
        ),
        (
            "--jobserver-auth=fifo:/tmp/f --jobserver-auth=10,11",
            "/proc/self/fd/10",
        ),
        // A Windows semaphore's name opens nothing.
        (
            "-j --jobserver-auth=cargo-jobserver-1234",
            "/proc/self/fd/cargo-jobserver-1234",
        ),
        ("--jobserver-fds=6,7", ""),
        ("-j4", ""),
        ("", ""),
    ] {
        assert_eq!(
            jobserver::jobserver_path(makeflags),
            expected,
            "{makeflags:?}"
        );
    }
}

/// A named pipe with `tokens` in it, as make 4.4 makes a jobserver.
#[cfg(target_os = "linux")]
fn fifo_with_tokens(name: &str, tokens: &[u8]) -> (String, std::fs::File) {
    let dir = std::env::temp_dir().join(format!("quillmark-plan-{}-{name}", std::process::id()));
    let _ = std::fs::remove_dir_all(&dir);
    std::fs::create_dir_all(&dir).expect("create a scratch directory");
    let path = dir.join("fifo");
    let made = std::process::Command::new("mkfifo")
        .arg(&path)
        .status()
        .expect("mkfifo runs");
    assert!(made.success());
    // Held open to read and write, as the jobserver's owner holds it.
    let owner = std::fs::OpenOptions::new()
        .read(true)
        .write(true)
        .open(&path)
        .expect("open the fifo");
    std::io::Write::write_all(&mut &owner, tokens).expect("write the tokens");
    (path.display().to_string(), owner)
}

#[cfg(target_os = "linux")]
#[test]
fn a_slot_beyond_the_first_takes_a_token_and_gives_it_back() {
    use std::io::Read;
    let (path, owner) = fifo_with_tokens("slots", b"+a");
    let mut slots = jobserver::Slots::new(&path, 8);
    // The first runs on the token that cargo holds for the script itself.
    assert!(slots.take(0));
    assert!(slots.take(1));
    assert!(slots.take(2));
    // None left: the caller waits for a compiler of its own to end.
    assert!(!slots.take(3));
    slots.give_back();
    assert!(slots.take(2));
    slots.give_back();
    slots.give_back();
    // The third to end ran on the script's own token.
    slots.give_back();
    let mut returned = [0u8; 3];
    let read = (&owner).read(&mut returned).expect("read the tokens back");
    let mut returned = returned[..read].to_vec();
    returned.sort_unstable();
    assert_eq!(returned, b"+a", "each token returned once");

    // Without a jobserver, or with one that cannot be opened, the limit
    // alone counts.
    for path in ["", "/nonexistent/fifo"] {
        let mut slots = jobserver::Slots::new(path, 2);
        assert!(slots.take(0) && slots.take(1) && !slots.take(2), "{path:?}");
    }
    let mut limited = jobserver::Slots::new(&fifo_with_tokens("limit", b"++++").0, 2);
    assert!(limited.take(1) && !limited.take(2));
}
