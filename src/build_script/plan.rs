//! The plan of the build: which files make which units, at which level,
//! and the words of each compile. Plain functions of what the script reads
//! (the list, the files' sizes, the variables), so that tests call them
//! with tables of cases.

use crate::text::{concat, join, program_stem, push_all, push_words, replace_byte, same};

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
/// pays for once. The files that `sources.txt` lists as `optimised` (where
/// the derive spends its run time, and the recursive parsers, whose frames
/// set the deepest input's stack) are compiled at `-Og`, the rest at the
/// cheaper `-O0`; `-fno-inline` leaves only the forced accessors inlined,
/// which compiles faster and keeps Clang's recursive frames small.
/// `bench/README.md` has the figures behind each choice.
pub const OPTIMISED: &[&str] = &["-Og", "-fno-inline"];
pub const PLAIN: &[&str] = &["-O0"];
/// The level of every unit when the previewer is built with an optimised
/// profile: its users run it over whole source trees, and it compiles once.
pub const TOOL: &[&str] = &["-O2"];

/// How a unit is compiled.
#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Level {
    Optimised,
    Plain,
    Tool,
}

/// The GCC or Clang flags of `level`.
pub fn level_flags(level: Level) -> &'static [&'static str] {
    match level {
        Level::Optimised => OPTIMISED,
        Level::Plain => PLAIN,
        Level::Tool => TOOL,
    }
}

/// Whether this is the previewer's optimised build: the `cli` feature at an
/// optimised profile (`OPT_LEVEL`, as `cargo install` sets it). A crate
/// that only derives runs this script at the build-override level, 0
/// unless it asks for more, and without the feature keeps the lean levels
/// at any level.
pub fn is_tool_build(cli: bool, opt_level: &str) -> bool {
    cli && !opt_level.is_empty() && !same(opt_level, "0")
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
#[derive(Debug)]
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
    let mut words = Vec::new();
    let mut line_number = 0;
    let mut start = 0;
    while start < bytes.len() {
        line_number += 1;
        let mut end = start;
        let mut content_end = usize::MAX;
        while end < bytes.len() && bytes[end] != b'\n' {
            if bytes[end] == b'#' && content_end == usize::MAX {
                content_end = end;
            }
            end += 1;
        }
        if content_end > end {
            content_end = end;
        }
        words.clear();
        push_words(&text[start..content_end], &mut words);
        if !words.is_empty() {
            let kind = if words.len() != 2 {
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
            match kind {
                Some(paths) => paths.push(words.swap_remove(1)),
                None => {
                    let mut message = concat(&["sources.txt:"]);
                    let _ = std::fmt::Write::write_fmt(&mut message, format_args!("{line_number}"));
                    push_all(
                        &mut message,
                        &[
                            ": expected `core`, `tool` or `optimised` and a path, found `",
                            &text[start..end],
                            "`",
                        ],
                    );
                    return Err(message);
                }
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

/// Sorts the core's `sources` (paths under `root`) into the files that
/// `wanted` lists as optimised and the rest. What is left in `wanted`
/// matched no source. Either may use either slash.
pub fn split_optimised(
    sources: &[String],
    root: &str,
    wanted: &mut Vec<String>,
    optimised: &mut Vec<String>,
    plain: &mut Vec<String>,
) {
    let mut source = 0;
    while source < sources.len() {
        let path = &sources[source];
        let slashed = replace_byte(path, b'\\', "/");
        let mut at = 0;
        while at < wanted.len()
            && !same(
                &replace_byte(&join(root, &wanted[at]), b'\\', "/"),
                &slashed,
            )
        {
            at += 1;
        }
        let files = if at < wanted.len() {
            wanted.swap_remove(at);
            &mut *optimised
        } else {
            &mut *plain
        };
        files.push(concat(&[path]));
        source += 1;
    }
}

/// How many optimised and plain units the core makes when cargo runs
/// `jobs` jobs: as many units as jobs, one a level at least, at most
/// `MOST_UNITS_PER_LEVEL` a level, and each unit more to the level whose
/// units are the larger. Each unit more parses the core's headers again
/// and emits again the inline functions it uses; with fewer jobs the wall
/// of the largest unit only counts when there are jobs to compile the
/// others beside it.
pub fn unit_counts(optimised_bytes: u64, plain_bytes: u64, jobs: u64) -> (u64, u64) {
    let most_optimised = most_units(optimised_bytes);
    let most_plain = most_units(plain_bytes);
    let mut optimised = if optimised_bytes > 0 { 1 } else { 0 };
    let mut plain = if plain_bytes > 0 { 1 } else { 0 };
    while optimised + plain < jobs && (optimised < most_optimised || plain < most_plain) {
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

/// The most units a level of `bytes` makes: none without files.
fn most_units(bytes: u64) -> u64 {
    if bytes == 0 {
        return 0;
    }
    (bytes / LEAST_UNIT_BYTES).clamp(1, MOST_UNITS_PER_LEVEL)
}

/// How many units a directory of the tool makes.
pub fn tool_unit_count(files: &[String], size: SizeOf) -> u64 {
    (total_bytes(files, size) + TOOL_UNIT_BYTES - 1) / TOOL_UNIT_BYTES
}

/// The unity units, each the text of a `.cpp` that includes its files: the
/// core's optimised ones, then its plain ones, then the tool's.
#[derive(Debug)]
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

/// The units of the core: `optimised` first, then `plain`, as many as
/// `unit_counts` gives for `jobs`.
pub fn core_units(optimised: &[String], plain: &[String], size: SizeOf, jobs: u64) -> Units {
    let (optimised_count, plain_count) =
        unit_counts(total_bytes(optimised, size), total_bytes(plain, size), jobs);
    let mut texts = Vec::new();
    group_into_units(optimised, size, optimised_count, &mut texts);
    let optimised_end = texts.len();
    group_into_units(plain, size, plain_count, &mut texts);
    Units {
        optimised_end,
        core_end: texts.len(),
        texts,
    }
}

/// The level of the unit at `index`: the core's listed files optimised and
/// the rest plain; the tool's units optimised, since nothing but the
/// previewer's own build compiles them; and every unit at the tool's level
/// in the previewer's optimised build.
pub fn unit_level(units: &Units, index: usize, tool_build: bool) -> Level {
    if tool_build {
        Level::Tool
    } else if index >= units.optimised_end && index < units.core_end {
        Level::Plain
    } else {
        Level::Optimised
    }
}

/// A compiler as `CXX` gives it: a wrapper that runs it (ccache, sccache,
/// …), the compiler itself, and arguments of its own.
#[derive(Debug, PartialEq, Eq)]
pub struct Compiler {
    pub wrapper: String,
    pub program: String,
    pub args: Vec<String>,
}

/// The wrappers that a compiler variable may start with.
const KNOWN_WRAPPERS: &[&str] = &["ccache", "distcc", "sccache", "icecc", "cachepot"];
/// The rustc wrappers that also wrap a C++ compiler.
const RUSTC_WRAPPERS_FOR_CXX: &[&str] = &["sccache", "cachepot"];

fn is_one_of(word: &str, names: &[&str]) -> bool {
    let stem = program_stem(word);
    let mut at = 0;
    while at < names.len() && !same(stem, names[at]) {
        at += 1;
    }
    at < names.len()
}

/// Reads a compiler variable's `value`, as the `cc` crate does: a value
/// that names an existing file (`exists`) is the compiler, spaces and all;
/// otherwise it is split on white space, and a first word that is a known
/// wrapper followed by another is the wrapper. `rustc_wrapper` (cargo's
/// `RUSTC_WRAPPER`, empty when unset or turned off) becomes the wrapper
/// when it is one that also wraps C++ and the value names none.
pub fn read_compiler(value: &str, exists: bool, rustc_wrapper: &str) -> Compiler {
    let mut compiler = Compiler {
        wrapper: String::new(),
        program: String::new(),
        args: Vec::new(),
    };
    if exists {
        compiler.program = concat(&[value]);
    } else {
        let mut words = Vec::new();
        push_words(value, &mut words);
        let mut first = 0;
        if words.len() >= 2 && is_one_of(&words[0], KNOWN_WRAPPERS) {
            compiler.wrapper = concat(&[&words[0]]);
            first = 1;
        }
        if first < words.len() {
            compiler.program = concat(&[&words[first]]);
        }
        let mut at = first + 1;
        while at < words.len() {
            compiler.args.push(concat(&[&words[at]]));
            at += 1;
        }
    }
    if compiler.wrapper.is_empty()
        && !rustc_wrapper.is_empty()
        && is_one_of(rustc_wrapper, RUSTC_WRAPPERS_FOR_CXX)
    {
        compiler.wrapper = concat(&[rustc_wrapper]);
    }
    compiler
}

/// Where a compiler came from, as the messages say it: the variable that
/// named it, or that it is the default.
pub fn origin(variable: &str, default_target: &str) -> String {
    if !variable.is_empty() {
        concat(&["from ", variable])
    } else if !default_target.is_empty() {
        concat(&["the default for ", default_target, "; CXX is not set"])
    } else {
        concat(&["the default; CXX is not set"])
    }
}

/// The words of the compile of `source` into `object`: the wrapper, the
/// compiler and its own arguments, ours, the level's, `cxxflags`, the
/// include directory.
pub fn compile_words(
    compiler: &Compiler,
    level: Level,
    cxxflags: &[String],
    include: &str,
    source: &str,
    object: &str,
) -> Vec<String> {
    let mut words = Vec::new();
    if !compiler.wrapper.is_empty() {
        words.push(concat(&[&compiler.wrapper]));
    }
    words.push(concat(&[&compiler.program]));
    push_strings(&mut words, &compiler.args);
    push_strs(&mut words, FLAGS);
    push_strs(&mut words, level_flags(level));
    push_strings(&mut words, cxxflags);
    push_strs(&mut words, &["-I", include, "-c", source, "-o", object]);
    words
}

fn push_strs(words: &mut Vec<String>, more: &[&str]) {
    let mut at = 0;
    while at < more.len() {
        words.push(concat(&[more[at]]));
        at += 1;
    }
}

fn push_strings(words: &mut Vec<String>, more: &[String]) {
    let mut at = 0;
    while at < more.len() {
        words.push(concat(&[&more[at]]));
        at += 1;
    }
}

/// The C++ runtime to link: `stdlib_override` (`CXXSTDLIB`) when set,
/// empty for none; else the one that the last `-stdlib=` among `flags`
/// selects; else the target's usual one.
pub fn runtime(stdlib_override: Option<&str>, flags: &[String], vendor: &str, os: &str) -> String {
    if let Some(name) = stdlib_override {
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
