//! The plan of the build: which files make which units, at which level,
//! and the words of each compile. Plain functions of what the script reads
//! (the list, the files and their sizes, the variables), so that tests
//! call them with tables of cases.

use crate::text::{after, concat, is_program, join, push_all, push_words, replace_byte, same};
use std::fmt::Write;

/// The flags of every GCC or Clang compile; a unit's optimisation level and
/// then the user's `CXXFLAGS` follow. The core includes no standard header
/// heavier than `<new>`, so the language mode costs nothing either way. No
/// debug info: it would only slow the build down, and the core is debugged
/// through the CMake build. No warnings either: cargo shows a build
/// script's output only when it fails, and the CMake build and the lint
/// keep the core free of them. The probe must compile with these flags.
pub const FLAGS: &[&str] = &[
    "-std=c++20",
    "-fPIC",
    "-ffunction-sections",
    "-fdata-sections",
];

/// The levels of the derive's own build, which every crate that uses it
/// compiles once. The files that `sources.txt` lists as `optimised` (where
/// the derive spends its run time, and the recursive parsers, whose frames
/// set the deepest input's stack) are compiled at `-Og`, the rest at the
/// cheaper `-O0`; `-fno-inline` leaves only the forced accessors inlined,
/// which compiles faster and keeps Clang's recursive frames small.
/// `bench/README.md` has the figures behind each choice.
pub const OPTIMISED: &[&str] = &["-Og", "-fno-inline"];
pub const PLAIN: &[&str] = &["-O0"];
/// Every unit's level when the previewer is built with an optimised
/// profile: it is run over whole source trees, and compiled once.
pub const TOOL: &[&str] = &["-O2"];

/// How a unit is compiled.
pub enum Level {
    Optimised,
    Plain,
    Tool,
}

/// At most how many units each level of the core makes, and the fewest
/// bytes of source a unit holds, so that a small set of files is not cut
/// into units that cost more in headers than they save in wall. The limit
/// is a count, not a size, so that the layout for a given number of jobs
/// stays the same while the files grow. The tool's units hold about
/// `TOOL_UNIT_BYTES` each.
pub const MOST_UNITS_PER_LEVEL: u64 = 2;
pub const LEAST_UNIT_BYTES: u64 = 8_000;
pub const TOOL_UNIT_BYTES: u64 = 20_000;

/// What `sources.txt` lists, in its order: the directories of each library
/// and the core's files to compile optimised.
pub struct List {
    pub core: Vec<String>,
    pub tool: Vec<String>,
    pub optimised: Vec<String>,
}

/// Reads `sources.txt`: each line names a kind (`core`, `tool`,
/// `optimised`) and a path; `#` starts a comment. The error names the line.
pub fn read_list(text: &str) -> Result<List, String> {
    let bytes = text.as_bytes();
    let mut list = List {
        core: Vec::new(),
        tool: Vec::new(),
        optimised: Vec::new(),
    };
    let mut line_number = 0;
    let mut start = 0;
    while start < bytes.len() {
        line_number += 1;
        let mut end = start;
        let mut content_end = bytes.len();
        while end < bytes.len() && bytes[end] != b'\n' {
            if bytes[end] == b'#' && content_end == bytes.len() {
                content_end = end;
            }
            end += 1;
        }
        if content_end > end {
            content_end = end;
        }
        let mut words = Vec::new();
        push_words(&text[start..content_end], &mut words);
        let paths = if words.len() != 2 {
            None
        } else if same(&words[0], "core") {
            Some(&mut list.core)
        } else if same(&words[0], "tool") {
            Some(&mut list.tool)
        } else if same(&words[0], "optimised") {
            Some(&mut list.optimised)
        } else {
            None
        };
        match paths {
            Some(paths) => paths.push(words.swap_remove(1)),
            None if words.is_empty() => {}
            None => {
                let mut message = String::new();
                let _ = write!(
                    message,
                    "sources.txt:{line_number}: expected `core`, `tool` or `optimised` and a \
                     path, found `{}`",
                    &text[start..end]
                );
                return Err(message);
            }
        }
        start = end + 1;
    }
    Ok(list)
}

/// The size of a source file in bytes, 0 when it cannot be read.
pub type SizeOf = fn(&str) -> u64;

/// The bytes of `files`, a byte more for each file, so that a list of
/// files never totals 0.
pub fn total_bytes(files: &[String], size: SizeOf) -> u64 {
    let mut total = 0;
    let mut at = 0;
    while at < files.len() {
        total += size(&files[at]) + 1;
        at += 1;
    }
    total
}

/// How many optimised and plain units the core makes when cargo runs
/// `jobs` jobs: one unit fewer than jobs, one a level at least, at most
/// `MOST_UNITS_PER_LEVEL` a level (none without files), and each unit more
/// to the level whose units are the larger. Each unit more parses the
/// core's headers again and emits again the inline functions it uses (a
/// third unit costs 0.15 G instructions), and it saves wall only while its
/// compiler has a CPU to itself: in a build of a crate with dependencies,
/// cargo runs other crates on the jobs beside this script, so one unit
/// fewer than jobs. With fewer jobs the wall of the largest unit only
/// counts when there are jobs to compile the others beside it.
pub fn unit_counts(optimised_bytes: u64, plain_bytes: u64, jobs: u64) -> (u64, u64) {
    let units = jobs.saturating_sub(1);
    let most_optimised = most_units(optimised_bytes);
    let most_plain = most_units(plain_bytes);
    let mut optimised = if optimised_bytes > 0 { 1 } else { 0 };
    let mut plain = if plain_bytes > 0 { 1 } else { 0 };
    while optimised + plain < units && (optimised < most_optimised || plain < most_plain) {
        // optimised_bytes / optimised > plain_bytes / plain, without dividing.
        let optimised_larger = optimised_bytes * plain > plain_bytes * optimised;
        if plain == most_plain || (optimised < most_optimised && optimised_larger) {
            optimised += 1;
        } else {
            plain += 1;
        }
    }
    (optimised, plain)
}

/// At most how many units a level of `bytes` makes.
fn most_units(bytes: u64) -> u64 {
    if bytes == 0 {
        0
    } else if bytes < LEAST_UNIT_BYTES {
        1
    } else if bytes >= LEAST_UNIT_BYTES * MOST_UNITS_PER_LEVEL {
        MOST_UNITS_PER_LEVEL
    } else {
        bytes / LEAST_UNIT_BYTES
    }
}

/// The unity units, each the text of a `.cpp` that includes its files: the
/// core's optimised ones, then its plain ones, then the tool's.
pub struct Units {
    pub texts: Vec<String>,
    pub optimised_end: usize,
    pub core_end: usize,
}

/// Cuts `files`, in their order, into `count` units of about the same size,
/// the cut falling where a file's middle does (a file larger than a unit
/// makes fewer units), and adds their texts to `texts`. File-local names
/// only have to be unique within a unit.
pub fn group_into_units(files: &[String], size: SizeOf, count: u64, texts: &mut Vec<String>) {
    let total = total_bytes(files, size);
    let mut unit = 0;
    let mut text = String::new();
    let mut done = 0;
    let mut at = 0;
    while at < files.len() {
        let bytes = size(&files[at]) + 1;
        if at > 0 && (done + bytes / 2) * count / total > unit {
            texts.push(text);
            unit += 1;
            text = String::new();
        }
        if text.is_empty() {
            text.push_str("// Generated by build.rs.\n");
        }
        let include = replace_byte(&files[at], b'\\', "/");
        push_all(&mut text, &["#include \"", &include, "\"\n"]);
        done += bytes;
        at += 1;
    }
    if at > 0 {
        texts.push(text);
    }
}

/// The core's units: of `sources` (paths under `root`, in order), the files
/// that `optimised` lists first, then the rest, as many units as
/// `unit_counts` gives for `jobs`. Either list may use either slash. The
/// error names a listed file that is no source, or is listed twice.
pub fn core_units(
    sources: &[String],
    root: &str,
    mut wanted: Vec<String>,
    size: SizeOf,
    jobs: u64,
) -> Result<Units, String> {
    let mut optimised = Vec::new();
    let mut plain = Vec::new();
    let mut source = 0;
    while source < sources.len() {
        let path = replace_byte(&sources[source], b'\\', "/");
        let mut at = 0;
        while at < wanted.len() && !same(&replace_byte(&join(root, &wanted[at]), b'\\', "/"), &path)
        {
            at += 1;
        }
        if at < wanted.len() {
            wanted.swap_remove(at);
            optimised.push(concat(&[&sources[source]]));
        } else {
            plain.push(concat(&[&sources[source]]));
        }
        source += 1;
    }
    if !wanted.is_empty() {
        return Err(concat(&[
            "sources.txt lists ",
            &wanted[0],
            " as optimised, which is no source of a `core` directory, or lists it twice",
        ]));
    }
    let (optimised_count, plain_count) = unit_counts(
        total_bytes(&optimised, size),
        total_bytes(&plain, size),
        jobs,
    );
    let mut texts = Vec::new();
    group_into_units(&optimised, size, optimised_count, &mut texts);
    let optimised_end = texts.len();
    group_into_units(&plain, size, plain_count, &mut texts);
    Ok(Units {
        optimised_end,
        core_end: texts.len(),
        texts,
    })
}

/// Adds the units of one of the tool's directories, of about
/// `TOOL_UNIT_BYTES` each.
pub fn add_tool_units(units: &mut Units, files: &[String], size: SizeOf) {
    let count = (total_bytes(files, size) + TOOL_UNIT_BYTES - 1) / TOOL_UNIT_BYTES;
    group_into_units(files, size, count, &mut units.texts);
}

/// The level of the unit at `index`. In an optimised build of the tools
/// (`for_tools`, at an `OPT_LEVEL` above 0, as `cargo install` builds
/// them) every unit is at the tool's level. Otherwise the core's listed
/// files are optimised and the rest plain, and the tool's units optimised,
/// since nothing but the tools' own build compiles them. A crate that
/// only derives runs the core's script at its build-override level, 0
/// unless it asks for more, and keeps the lean levels at any.
pub fn unit_level(units: &Units, index: usize, for_tools: bool, opt_level: &str) -> Level {
    if for_tools && !opt_level.is_empty() && !same(opt_level, "0") {
        Level::Tool
    } else if index >= units.optimised_end && index < units.core_end {
        Level::Plain
    } else {
        Level::Optimised
    }
}

/// The names of `units`, in order, each the base of the unit's files in
/// the output directory: the core's are `quillmark_core_<n>`, the tool's
/// `quillmark_tool_<n>`, each numbered from 0.
pub fn unit_names(units: &Units) -> Vec<String> {
    let mut names = Vec::new();
    let mut at = 0;
    while at < units.texts.len() {
        let mut name = String::new();
        if at >= units.core_end {
            let _ = write!(name, "quillmark_tool_{}", at - units.core_end);
        } else {
            let _ = write!(name, "quillmark_core_{at}");
        }
        names.push(name);
        at += 1;
    }
    names
}

/// The stamp of a unit's object: the compile's text, the times of the
/// inputs that the unit includes, and the time of the unit's own file.
pub fn stamp(command: &str, input_times: &str, unit_time: &str) -> String {
    concat(&[command, "\n", input_times, unit_time])
}

/// Whether a unit's object is kept: it exists, and the stamp beside it
/// (`found`, `None` when there is none) records the same command and the
/// same times of its inputs as `wanted`. Times, rather than the object's
/// own age, also catch an edit made while the object was compiling.
pub fn reuse(object_exists: bool, found: Option<&str>, wanted: &str) -> bool {
    match found {
        Some(found) => object_exists && same(found, wanted),
        None => false,
    }
}

/// What the messages about an unusable compiler say.
pub const NEEDS: &str = "quillmark needs a C++20 compiler (GCC 10+, Clang 12+ or MSVC 2019+)";
pub const CHOOSE: &str =
    "Install one, or point the build at one with CXX, e.g. `CXX=clang++-16 cargo build`.";

/// What the build found out after a compile failed.
pub struct Failure<'a> {
    /// The compiler and its wrapper as the messages name them.
    pub compiler: &'a str,
    pub wrapper: &'a str,
    /// The first command that failed.
    pub command: &'a str,
    /// What is wrong with the compiler itself, as the probe found it,
    /// empty when the probe compiled.
    pub probe: &'a str,
    /// Why the first command that could not be started could not, empty
    /// when every command started.
    pub not_started: &'a str,
    /// The commands that failed, one a line.
    pub failures: &'a str,
}

/// The message that a failed build ends with. A compiler that cannot be
/// run, or has no C++20, says so and how to choose another; then a
/// wrapper that cannot be run; else the sources have errors, which the
/// compiler has already shown, and the message only names the commands.
pub fn failure_message(failure: &Failure) -> String {
    let mut message = String::new();
    if !failure.probe.is_empty() {
        let _ = write!(
            message,
            "{NEEDS}, and {} {}.\n  command: {}\n  {CHOOSE}",
            failure.compiler, failure.probe, failure.command
        );
    } else if !failure.not_started.is_empty() && !failure.wrapper.is_empty() {
        let _ = write!(
            message,
            "the compiler wrapper {} cannot be run: {}.\n  command: {}",
            failure.wrapper, failure.not_started, failure.command
        );
    } else {
        message.push_str(failure.failures);
    }
    message
}

/// A compiler as `CXX` gives it: a wrapper that runs it (ccache, sccache,
/// …), the compiler itself, and arguments of its own, which the toolchain
/// follows with `CXXFLAGS`.
pub struct Compiler {
    pub wrapper: String,
    pub program: String,
    pub args: Vec<String>,
}

/// Reads a compiler variable's `value` as other build tools do: a value
/// that names an existing file (`exists`) is the compiler, spaces and all;
/// otherwise it is split on white space, and a first word that is a known
/// wrapper, followed by another, is the wrapper. `rustc_wrapper` (cargo's
/// `RUSTC_WRAPPER`, empty when unset or turned off) becomes the wrapper
/// when it is one that also runs C++ compilers and the value names none.
pub fn read_compiler(value: &str, exists: bool, rustc_wrapper: &str) -> Compiler {
    let mut compiler = Compiler {
        wrapper: String::new(),
        program: String::new(),
        args: Vec::new(),
    };
    if exists {
        compiler.program.push_str(value);
    } else {
        let mut words = Vec::new();
        push_words(value, &mut words);
        let wrappers = ["ccache", "distcc", "sccache", "icecc", "cachepot"];
        let mut at = 0;
        if words.len() >= 2 && is_program(&words[0], &wrappers) {
            compiler.wrapper.push_str(&words[0]);
            at = 1;
        }
        if at < words.len() {
            compiler.program.push_str(&words[at]);
        }
        while at + 1 < words.len() {
            at += 1;
            compiler.args.push(concat(&[&words[at]]));
        }
    }
    if compiler.wrapper.is_empty() && is_program(rustc_wrapper, &["sccache", "cachepot"]) {
        compiler.wrapper.push_str(rustc_wrapper);
    }
    compiler
}

/// The words of the compile of `source` into `object`: the wrapper when
/// `wrapped`, the compiler, our flags, the level's, the user's (the
/// compiler's arguments, so that they may override ours), the include
/// directories.
pub fn compile_words(
    compiler: &Compiler,
    wrapped: bool,
    level: Level,
    includes: &[String],
    source: &str,
    object: &str,
) -> Vec<String> {
    let mut words = Vec::new();
    if wrapped && !compiler.wrapper.is_empty() {
        words.push(concat(&[&compiler.wrapper]));
    }
    words.push(concat(&[&compiler.program]));
    let level = match level {
        Level::Optimised => OPTIMISED,
        Level::Plain => PLAIN,
        Level::Tool => TOOL,
    };
    push_copies(&mut words, FLAGS);
    push_copies(&mut words, level);
    let mut at = 0;
    while at < compiler.args.len() {
        words.push(concat(&[&compiler.args[at]]));
        at += 1;
    }
    at = 0;
    while at < includes.len() {
        push_copies(&mut words, &["-I", &includes[at]]);
        at += 1;
    }
    push_copies(&mut words, &["-c", source, "-o", object]);
    words
}

/// Adds a copy of each of `parts` to `words`.
fn push_copies(words: &mut Vec<String>, parts: &[&str]) {
    let mut at = 0;
    while at < parts.len() {
        words.push(concat(&[parts[at]]));
        at += 1;
    }
}

/// The C++ runtime to link: `stdlib` (`CXXSTDLIB`) when set, empty for
/// none; else the one that the last `-stdlib=` among `flags` selects; else
/// the target's usual one.
pub fn runtime(stdlib: Option<&str>, flags: &[String], vendor: &str, os: &str) -> String {
    if let Some(name) = stdlib {
        return concat(&[name]);
    }
    let mut at = flags.len();
    while at > 0 {
        at -= 1;
        if same(&flags[at], "-stdlib=libc++") {
            return concat(&["c++"]);
        }
        if same(&flags[at], "-stdlib=libstdc++") {
            return concat(&["stdc++"]);
        }
    }
    let name = if same(vendor, "apple") || same(os, "freebsd") || same(os, "openbsd") {
        "c++"
    } else if same(os, "android") {
        "c++_shared"
    } else {
        "stdc++"
    };
    concat(&[name])
}

/// What the archiver is asked before the archive's name, for a compile
/// with `flags`. GNU ar reads each object's format through every plugin
/// in its plugin directory unless it is given a target, and where Clang is
/// installed that directory holds LLVM's gold plugins: loading them costs
/// 50 M instructions and 20 ms, fifty times the rest of the archive.
/// `--target=default` names ar's own default, with which it still reads
/// objects of every format it knows. LTO objects need their plugin, so a
/// compile with `-flto` is archived plainly; so is one by an archiver that
/// refuses the option (the script runs it again without).
pub fn archive_words(flags: &[String]) -> &'static [&'static str] {
    let mut at = 0;
    while at < flags.len() {
        if after(&flags[at], "-flto").is_some() {
            return &["crs"];
        }
        at += 1;
    }
    &["--target=default", "crs"]
}
