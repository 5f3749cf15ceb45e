//! Compiles the C++ core into the static library that the proc-macro links.
//!
//! `sources.txt` names the directories of each library. Every `.cpp`
//! directly in a `core` directory goes into the proc-macro's library; with
//! the `cli` feature, every `.cpp` in a `tool` directory goes into a second
//! library for the `quillmark-expand` binary. The core's files that it
//! lists as `optimised` are compiled at `OPTIMISED`, in units of their own,
//! and the rest of the core at `PLAIN`, in about as many units as cargo runs
//! jobs (`unit_counts`).
//!
//! Every crate that uses the derive compiles this script and runs it once
//! per clean build, so both stay short; what counts is the compile, in
//! instructions (`bench/compile_cost.py`, perf, rustc 1.95): 0.54 G from a
//! registry, as users build it, and 0.73 G as a path dependency, which
//! cargo compiles incrementally; written with paths, iterators and
//! `format!` it took 1.01 G as a path dependency. An empty build script
//! takes 0.12 G, of which linking is 0.09 G, and one that only reads a
//! variable, reads a directory, writes a file and spawns, prints and waits
//! for one command 0.36 G; each function of the script's own adds about
//! 3 M. The script is plain loops over `&str`, `String` and
//! `Vec<String>`, and compares and cuts strings by hand: each generic or
//! inline helper of the standard library that it calls (sorting, pattern
//! search, iterator adapters, paths, combinators, a vector of one more
//! element type, `format!`) is compiled again into the script, and each
//! module they come from is one more codegen unit of an incremental build.
//! With GCC or Clang it runs the compiler and `ar` itself, as parallel
//! processes: the `cc` crate would cost every clean build about a second to
//! compile. MSVC, whose environment takes real finding, goes through `cc`, a
//! build-dependency on MSVC hosts only.

use std::env;
use std::fmt::{Arguments, Write};
use std::fs;
use std::mem::ManuallyDrop;
use std::process::{self, Command, Stdio};

/// The flags of every GCC or Clang compile; a unit's optimisation level and
/// then the user's `CXXFLAGS` follow. The core includes no standard header
/// heavier than `<new>`, so the language mode costs nothing either way
/// (C++17 and C++20 compile it in the same instructions). No debug info: it
/// would only slow that build down, and the core is debugged through the
/// CMake build. No warnings either: Cargo shows a build script's output
/// only when it fails, checking for them costs the core's compile 2%, and
/// the CMake build and the lint keep it free of them. `PROBE` below must
/// compile with these flags.
#[cfg(not(target_env = "msvc"))]
const FLAGS: &[&str] = &[
    "-std=c++20",
    "-fPIC",
    "-ffunction-sections",
    "-fdata-sections",
];

/// The optimisation levels. GCC 12 compiles the core at `-O0` in about 25%
/// fewer instructions than at `-Og` (3.2 G against 4.3 G as one unit), but
/// a derive then costs the core twice as much, and the parsers of types and
/// expressions take two to three times the stack on the deepest input. So
/// the few files that `sources.txt` lists as `optimised` (the token
/// containers, the cursor, the output builder and those two parsers) get
/// `-Og`, and the rest, where the derive spends little of its time, `-O0`:
/// a clean build compiles the core in 0.8 G fewer instructions, for 16 k
/// more per derived type. `-O1` would cost 60% more than `-Og` to compile.
/// `-fno-inline` leaves only the forced accessors inlined: the optimised
/// units compile in 7% fewer instructions, for 4 k more per type, and the
/// deepest input takes less stack with Clang (630 KB against 960 KB with
/// Clang 14), whose inlining grows the recursive parsers' frames.
#[cfg(not(target_env = "msvc"))]
const OPTIMISED: &[&str] = &["-Og", "-fno-inline"];
#[cfg(not(target_env = "msvc"))]
const PLAIN: &[&str] = &["-O0"];

/// MSVC's counterparts; `cc` adds its own warning and runtime flags.
#[cfg(target_env = "msvc")]
const MSVC_FLAGS: &[&str] = &["/std:c++20", "/EHsc"];

/// At most how many units each level of the core makes, and the fewest
/// bytes of source a unit holds, so that a small set of files is not cut
/// into units that cost more in headers than they save in wall. The limit
/// is a count, not a size, so that the layout of a given number of jobs
/// stays the same while the files grow. The tool's units hold about
/// `TOOL_UNIT_BYTES` each.
const MOST_UNITS_PER_LEVEL: u64 = 2;
const LEAST_UNIT_BYTES: u64 = 8_000;
const TOOL_UNIT_BYTES: u64 = 20_000;

/// How many optimised and plain units the core makes when cargo runs
/// `jobs` jobs. Each unit more parses the core's headers again and emits
/// again the inline and template functions that it uses: with GCC 12 the
/// core compiles in 3.35 G instructions as one unit a level, 3.62 G as two
/// and two, and 3.74 G as two optimised units and three plain, whose
/// largest units take 2.02, 1.13 and 0.85 G. Two and two finish a clean
/// build within the noise of two and three (0.90 s against 0.88 s, the
/// medians of nine alternating builds), so there are four at most. With
/// fewer jobs than that, the wall of the largest unit only counts when
/// there are jobs to compile the others beside it: with one or two, two
/// units are as quick as four and cheaper. So there are as many units as
/// jobs, one a level at least, and each unit more goes to the level whose
/// units are the larger.
fn unit_counts(optimised_bytes: u64, plain_bytes: u64, jobs: u64) -> (u64, u64) {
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

/// The bytes of `sources`, a byte more for each file, so that a list of
/// files never totals 0.
fn total_bytes(sources: &[String]) -> u64 {
    let mut total = 0;
    let mut at = 0;
    while at < sources.len() {
        total += file_size(&sources[at]) + 1;
        at += 1;
    }
    total
}

/// How a list of sources becomes `count` translation units: cut, in its
/// order, into units of about the same size, the cut falling where a file's
/// middle does (a file larger than a unit makes fewer units). File-local
/// names only have to be unique within a unit.
///
/// Adds the text of each unit, an `#include` line for each of its files,
/// to `units`.
fn group_into_units(sources: &[String], count: u64, units: &mut Vec<String>) {
    let total = total_bytes(sources);
    let mut unit = 0;
    let mut text = String::new();
    let mut done = 0;
    let mut at = 0;
    while at < sources.len() {
        let size = file_size(&sources[at]) + 1;
        if at == 0 || (done + size / 2) * count / total > unit {
            if at > 0 {
                units.push(text);
                unit += 1;
            }
            text = concat(&["// Generated by build.rs.\n"]);
        }
        let include = replace_byte(&sources[at], b'\\', "/");
        push_all(&mut text, &["#include \"", &include, "\"\n"]);
        done += size;
        at += 1;
    }
    if at > 0 {
        units.push(text);
    }
}

/// What the messages about an unusable compiler say.
const NEEDS: &str = "quillmark needs a C++20 compiler (GCC 10+, Clang 12+ or MSVC 2019+)";
const CHOOSE: &str =
    "Install one, or point the build at one with CXX, e.g. `CXX=clang++-16 cargo build`.";
const FAILED: &str = "the C++ compiler failed";

/// Compiled with the build's compiler and flags after a unit fails, to
/// tell a compiler without C++20 from an error in the sources. Language
/// features only, which GCC 10, Clang 12 and MSVC 2019 share: a missing
/// standard header is the compiler's own error to report.
const PROBE: &str = "template <typename T>\n\
    concept quillmark_probe_sized = requires(T value) { sizeof(value); };\n\
    struct quillmark_probe_pair { int first; int second; };\n\
    constexpr quillmark_probe_pair quillmark_probe_value{.first = 1, .second = 2};\n\
    static_assert(quillmark_probe_sized<quillmark_probe_pair>);\n\
    static_assert(quillmark_probe_value.second == 2);\n";

/// What joins a directory and a name, as the host's own paths do.
#[cfg(windows)]
const SEPARATOR: &str = "\\";
#[cfg(not(windows))]
const SEPARATOR: &str = "/";

fn main() {
    cargo("rerun-if-changed", "build.rs");
    cargo("rerun-if-changed", "sources.txt");
    let out_dir = cargo_var("OUT_DIR");
    let root = cargo_var("CARGO_MANIFEST_DIR");
    let cli = !env_text("CARGO_FEATURE_CLI").is_empty();
    let toolchain = Toolchain::new(&root);
    // As many compilers at once as cargo runs jobs (`-j`), which on a
    // machine of few CPUs leaves the crates that cargo builds meanwhile
    // their share; the core is cut into about as many units.
    let jobs = match env_text("NUM_JOBS").parse::<u64>() {
        Ok(jobs) if jobs > 0 => jobs,
        _ => u64::MAX,
    };

    let list_path = join(&root, "sources.txt");
    let list = match fs::read_to_string(list_path.as_str()) {
        Ok(text) => text,
        Err(error) => fail(format_args!("cannot read {list_path}: {error}")),
    };
    let mut units = Units {
        paths: Vec::new(),
        inputs: Vec::new(),
        plain_start: 0,
        plain_end: 0,
        times: String::new(),
    };
    note_modified(&join(&root, "build.rs"), &mut units.times);
    write_units(&list, "core", &root, &out_dir, jobs, &mut units);
    if cli {
        write_units(&list, "tool", &root, &out_dir, jobs, &mut units);
    }
    let (objects, tool_objects) = compile_units(&toolchain, &units, jobs, &out_dir);

    let core = toolchain.archive("quillmark_core", &objects, &out_dir, true);
    if cli {
        // Cargo hands `rustc-link-lib` to the library target only, and the
        // proc-macro is no library that the binary links, so the binary gets
        // both archives and the C++ runtime as arguments of its own. A linker
        // that reads archives once, left to right, needs the tool's before
        // the core it calls.
        let tool = toolchain.archive("quillmark_expand", &tool_objects, &out_dir, false);
        cargo("rustc-link-arg-bins", &tool);
        cargo("rustc-link-arg-bins", &core);
        if let Some(runtime) = toolchain.runtime() {
            cargo("rustc-link-arg-bins", &concat(&["-l", &runtime]));
        }
    }
}

/// Prints an instruction to cargo.
fn cargo(key: &str, value: &str) {
    println!("cargo:{key}={value}");
}

fn fail(message: Arguments) -> ! {
    eprintln!("error: {message}");
    process::exit(1)
}

/// A variable's value, or `None` when it is unset or not Unicode. Here and
/// below a `match` rather than `Result`'s combinators, and paths passed as
/// `&str` alone, so that no more of the standard library's generics are
/// compiled into the script.
#[allow(clippy::manual_ok_err)]
fn env_var(name: &str) -> Option<String> {
    match env::var(name) {
        Ok(value) => Some(value),
        Err(_) => None,
    }
}

/// A variable's value, empty when it is unset or not Unicode.
#[allow(clippy::manual_unwrap_or_default)]
fn env_text(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => String::new(),
    }
}

fn cargo_var(name: &str) -> String {
    match env_var(name) {
        Some(value) => value,
        None => fail(format_args!("cargo sets {name} to a Unicode path")),
    }
}

fn concat(parts: &[&str]) -> String {
    let mut text = String::new();
    push_all(&mut text, parts);
    text
}

fn push_all(text: &mut String, parts: &[&str]) {
    let mut at = 0;
    while at < parts.len() {
        text.push_str(parts[at]);
        at += 1;
    }
}

fn join(dir: &str, name: &str) -> String {
    concat(&[dir, SEPARATOR, name])
}

/// Whether `a` and `b` hold the same bytes. Comparing strings by hand keeps
/// the standard library's comparisons, each compiled again into the script,
/// out of it.
fn same(a: &str, b: &str) -> bool {
    let (a, b) = (a.as_bytes(), b.as_bytes());
    let mut at = 0;
    while at < a.len() && at < b.len() && a[at] == b[at] {
        at += 1;
    }
    at == a.len() && at == b.len()
}

/// Whether `a` sorts before `b`, byte by byte.
fn before(a: &str, b: &str) -> bool {
    let (a, b) = (a.as_bytes(), b.as_bytes());
    let mut at = 0;
    while at < a.len() && at < b.len() && a[at] == b[at] {
        at += 1;
    }
    if at < a.len() && at < b.len() {
        a[at] < b[at]
    } else {
        at < b.len()
    }
}

fn write_text(path: &str, text: &str) {
    if let Err(error) = fs::write(path, text.as_bytes()) {
        fail(format_args!("cannot write {path}: {error}"));
    }
}

/// Whether `path` holds exactly `text`.
fn holds(path: &str, text: &str) -> bool {
    match fs::read_to_string(path) {
        Ok(found) => same(&found, text),
        Err(_) => false,
    }
}

/// The size of a file, 0 when it cannot be read.
fn file_size(path: &str) -> u64 {
    match fs::metadata(path) {
        Ok(metadata) => metadata.len(),
        Err(_) => 0,
    }
}

/// Adds the time that `path` was last changed, when known, to `inputs`.
fn note_modified(path: &str, inputs: &mut String) {
    if let Ok(metadata) = fs::metadata(path) {
        if let Ok(time) = metadata.modified() {
            let _ = writeln!(inputs, "{time:?}");
        }
    }
}

/// The pieces of `text` between runs of ASCII whitespace, added to `words`.
fn push_words(text: &str, words: &mut Vec<String>) {
    let bytes = text.as_bytes();
    let mut start = 0;
    let mut end = 0;
    while end <= bytes.len() {
        let space = end < bytes.len() && matches!(bytes[end], b' ' | b'\t' | b'\n' | b'\r' | 12);
        if end == bytes.len() || space {
            if start < end {
                words.push(concat(&[&text[start..end]]));
            }
            start = end + 1;
        }
        end += 1;
    }
}

/// `text` with every ASCII byte `from` replaced by `to`.
fn replace_byte(text: &str, from: u8, to: &str) -> String {
    let bytes = text.as_bytes();
    let mut replaced = String::new();
    let mut start = 0;
    let mut at = 0;
    while at < bytes.len() {
        if bytes[at] == from {
            push_all(&mut replaced, &[&text[start..at], to]);
            start = at + 1;
        }
        at += 1;
    }
    replaced.push_str(&text[start..bytes.len()]);
    replaced
}

/// Whether the file `name` has the extension `extension` (with its dot),
/// which a name that is nothing but the extension has not.
fn has_extension(name: &str, extension: &str) -> bool {
    let (name, extension) = (name.as_bytes(), extension.as_bytes());
    if name.len() <= extension.len() {
        return false;
    }
    let start = name.len() - extension.len();
    let mut at = 0;
    while at < extension.len() && name[start + at] == extension[at] {
        at += 1;
    }
    at == extension.len()
}

/// The paths that `sources.txt` lists under `kind`, in its order: the
/// directories of a library (`core`, `tool`) or the core's files to compile
/// optimised (`optimised`). Each line names a kind and a path; `#` starts a
/// comment.
fn listed(list: &str, kind: &str) -> Vec<String> {
    let bytes = list.as_bytes();
    let mut dirs = Vec::new();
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
        let mut found = Vec::new();
        push_words(&list[start..content_end], &mut found);
        let words: &[String] = &found;
        if !found.is_empty() {
            let known =
                same(&words[0], "core") || same(&words[0], "tool") || same(&words[0], "optimised");
            if words.len() != 2 || !known {
                fail(format_args!(
                    "sources.txt:{line_number}: expected `core`, `tool` or `optimised` and a \
                     path, found `{}`",
                    &list[start..end]
                ));
            }
            if same(&words[0], kind) {
                dirs.push(found.swap_remove(1));
            }
        }
        start = end + 1;
    }
    dirs
}

/// Where `path`, a source of the core, stands in `wanted`, the paths that
/// `sources.txt` lists relative to `root`; `wanted.len()` when nowhere.
/// Either may use either slash.
fn listed_index(wanted: &[String], root: &str, path: &str) -> usize {
    let path = replace_byte(path, b'\\', "/");
    let mut at = 0;
    while at < wanted.len() && !same(&replace_byte(&join(root, &wanted[at]), b'\\', "/"), &path) {
        at += 1;
    }
    at
}

/// The `.cpp` files directly in `dir`, sorted, so that a unit's text, and
/// with it its object, is stable. `inputs` gains the times of its C++ files.
fn dir_sources(root: &str, dir: &str, inputs: &mut String) -> Vec<String> {
    let path = join(root, dir);
    let mut entries = match fs::read_dir(path.as_str()) {
        Ok(entries) => entries,
        Err(error) => fail(format_args!(
            "sources.txt lists {dir}, which cannot be read: {error}"
        )),
    };
    let mut sources = Vec::new();
    loop {
        let name = match entries.next() {
            Some(Ok(entry)) => entry.file_name().into_string(),
            Some(Err(error)) => fail(format_args!("cannot list {dir}: {error}")),
            None => return sources,
        };
        // A name that is not Unicode is none of ours: the package's C++
        // files are named in ASCII.
        let name = match name {
            Ok(name) => name,
            Err(_) => continue,
        };
        let is_source = has_extension(&name, ".cpp");
        if !is_source && !has_extension(&name, ".hpp") && !has_extension(&name, ".h") {
            continue;
        }
        let file = join(&path, &name);
        note_modified(&file, inputs);
        if is_source {
            let mut at = sources.len();
            while at > 0 && before(&file, &sources.as_slice()[at - 1]) {
                at -= 1;
            }
            sources.insert(at, file);
        }
    }
}

/// The unity units written so far.
struct Units {
    /// The path of each, without the `.cpp`.
    paths: Vec<String>,
    /// The times of the inputs of each, which its stamp records.
    inputs: Vec<String>,
    /// Where the core's plain units begin and end: the rest are compiled at
    /// `OPTIMISED`. The core's units come first and end with its plain
    /// ones, so the tool's begin at `plain_end`.
    plain_start: usize,
    plain_end: usize,
    /// The times of every input read so far, one a line.
    times: String,
}

/// Writes the unity units of one library and adds them to `units`. Its
/// units also depend on the inputs read before, so that a tool unit also
/// sees the core's headers change. The core's units come optimised first,
/// then plain, as many as `unit_counts` gives for `jobs`; the tool's are
/// all optimised, since nothing compiles them but the previewer's own
/// build, in units of each directory's own.
fn write_units(list: &str, library: &str, root: &str, out_dir: &str, jobs: u64, units: &mut Units) {
    let dirs = listed(list, library);
    let core = same(library, "core");
    // What is left of the optimised files once each is found.
    let mut wanted = if core {
        listed(list, "optimised")
    } else {
        Vec::new()
    };
    let mut optimised = Vec::new();
    let mut plain = Vec::new();
    let mut texts = Vec::new();
    let mut at = 0;
    while at < dirs.len() {
        let dir = &dirs.as_slice()[at];
        // A directory is watched as a whole, so that an added file is seen.
        cargo("rerun-if-changed", dir);
        let sources = dir_sources(root, dir, &mut units.times);
        if !core {
            let bytes = total_bytes(&sources);
            let count = (bytes + TOOL_UNIT_BYTES - 1) / TOOL_UNIT_BYTES;
            group_into_units(&sources, count, &mut texts);
            at += 1;
            continue;
        }
        let mut source = 0;
        while source < sources.len() {
            let path = concat(&[&sources.as_slice()[source]]);
            let index = listed_index(&wanted, root, &path);
            if index < wanted.len() {
                wanted.swap_remove(index);
                optimised.push(path);
            } else {
                plain.push(path);
            }
            source += 1;
        }
        at += 1;
    }
    if !wanted.is_empty() {
        fail(format_args!(
            "sources.txt lists {} as optimised, which is no source of a `core` \
             directory, or lists it twice",
            wanted.as_slice()[0]
        ));
    }
    if core {
        let (optimised_count, plain_count) =
            unit_counts(total_bytes(&optimised), total_bytes(&plain), jobs);
        group_into_units(&optimised, optimised_count, &mut texts);
        units.plain_start = units.paths.len() + texts.len();
        group_into_units(&plain, plain_count, &mut texts);
        units.plain_end = units.paths.len() + texts.len();
    }
    at = 0;
    while at < texts.len() {
        let text = &texts.as_slice()[at];
        let mut unit = join(out_dir, "quillmark_");
        let _ = write!(unit, "{library}_{at}");
        let path = concat(&[&unit, ".cpp"]);
        // An unchanged unit keeps its time stamp, so that its object is reused.
        if !holds(&path, text) {
            write_text(&path, text);
        }
        note_modified(&path, &mut units.times);
        units.paths.push(unit);
        at += 1;
    }
    while units.inputs.len() < units.paths.len() {
        units.inputs.push(concat(&[&units.times]));
    }
}

/// Compiles every unit whose object is missing or stale, as many at once as
/// cargo runs jobs, and returns the objects of the core and of the tool, in
/// the order of `units`. An object is kept when the stamp beside it records
/// the same command and the same times of its inputs as now; times, rather
/// than the object's own age, also catch an edit made while the object was
/// compiling.
fn compile_units(
    toolchain: &Toolchain,
    units: &Units,
    jobs: u64,
    out_dir: &str,
) -> (Vec<String>, Vec<String>) {
    let (paths, inputs): (&[String], &[String]) = (&units.paths, &units.inputs);
    // Two lists from the start: splitting one would compile `Vec::split_off`
    // into the script.
    let mut objects = Vec::new();
    let mut tool_objects = Vec::new();
    let mut children: Vec<ManuallyDrop<process::Child>> = Vec::new();
    // The command, the stamp's path and the stamp of each child in turn.
    let mut started: Vec<String> = Vec::new();
    let mut waited = 0;
    // The compiler has said what is wrong; only name the commands that failed.
    let mut failures = String::new();
    let mut first_failed = String::new();
    let mut at = 0;
    while at < paths.len() || !children.is_empty() {
        if at == paths.len() || children.len() as u64 == jobs {
            let command = &started.as_slice()[waited];
            let separator = if failures.is_empty() { "" } else { "\n" };
            let _ = match children.remove(0).wait() {
                Ok(status) if status.success() => {
                    let started = started.as_slice();
                    write_text(&started[waited + 1], &started[waited + 2]);
                    Ok(())
                }
                Ok(status) => write!(failures, "{separator}{FAILED} ({status}): {command}"),
                Err(error) => write!(failures, "{separator}{FAILED} ({error}): {command}"),
            };
            if first_failed.is_empty() && !failures.is_empty() {
                first_failed.push_str(command);
            }
            waited += 3;
            continue;
        }
        let object = concat(&[&paths[at], ".", OBJECT_EXTENSION]);
        let source = concat(&[&paths[at], ".cpp"]);
        let optimised = at < units.plain_start || at >= units.plain_end;
        let mut command = toolchain.compile(&source, &object, optimised);
        let mut command_text = String::new();
        let _ = write!(command_text, "{:?}", &*command);
        let stamp_path = concat(&[&paths[at], ".stamp"]);
        let stamp = concat(&[&command_text, "\n", &inputs[at]]);
        let reusable = match fs::metadata(object.as_str()) {
            Ok(_) => holds(&stamp_path, &stamp),
            Err(_) => false,
        };
        if at < units.plain_end {
            objects.push(object);
        } else {
            tool_objects.push(object);
        }
        at += 1;
        if reusable {
            continue;
        }
        let _ = fs::remove_file(stamp_path.as_str());
        println!("running: {command_text}");
        match command.spawn() {
            Ok(child) => children.push(ManuallyDrop::new(child)),
            Err(error) => {
                while !children.is_empty() {
                    let _ = children.remove(0).wait();
                }
                fail(format_args!(
                    "{NEEDS}, and `{}` cannot be run: {error}.\n  \
                     command: {command_text}\n  {CHOOSE}",
                    toolchain.name()
                ));
            }
        }
        started.push(command_text);
        started.push(stamp_path);
        started.push(stamp);
    }
    if first_failed.is_empty() {
        return (objects, tool_objects);
    }
    if !compiles_probe(toolchain, out_dir) {
        fail(format_args!(
            "{NEEDS}, and `{}` does not compile C++20 with the build's flags.\n  \
             command: {first_failed}\n  {CHOOSE}",
            toolchain.name()
        ));
    }
    fail(format_args!("{failures}"));
}

fn compiles_probe(toolchain: &Toolchain, out_dir: &str) -> bool {
    let source = join(out_dir, "quillmark_probe.cpp");
    write_text(&source, PROBE);
    let object = join(out_dir, &concat(&["quillmark_probe.", OBJECT_EXTENSION]));
    let status = toolchain
        .compile(&source, &object, true)
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status();
    match status {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}

/// The first of a variable's target forms that is set, as other build
/// tools read them; a change to any of them reruns this script.
#[cfg(not(target_env = "msvc"))]
fn target_var(name: &str, target: &str) -> Option<String> {
    let underscored = replace_byte(target, b'-', "_");
    // Typed, so that the arrays of names coerce to slices with no slicing
    // function compiled in.
    let candidates: [&[&str]; 4] = [
        &[name, "_", target],
        &[name, "_", &underscored],
        &["TARGET_", name],
        &[name],
    ];
    let mut at = 0;
    while at < candidates.len() {
        cargo("rerun-if-env-changed", &concat(candidates[at]));
        at += 1;
    }
    at = 0;
    while at < candidates.len() {
        if let Some(value) = env_var(&concat(candidates[at])) {
            return Some(value);
        }
        at += 1;
    }
    None
}

/// `CXXSTDLIB` when set, empty for no runtime at all.
fn runtime_override() -> Option<String> {
    cargo("rerun-if-env-changed", "CXXSTDLIB");
    env_var("CXXSTDLIB")
}

#[cfg(not(target_env = "msvc"))]
const OBJECT_EXTENSION: &str = "o";

/// GCC, Clang or a compatible driver, with `ar`.
#[cfg(not(target_env = "msvc"))]
struct Toolchain {
    cxx: String,
    ar: String,
    /// Ours, then `CXXFLAGS`, then the include directory; `compile` puts
    /// the unit's optimisation level between ours and `CXXFLAGS`.
    flags: Vec<String>,
}

#[cfg(not(target_env = "msvc"))]
impl Toolchain {
    fn new(root: &str) -> Toolchain {
        if same(&env_text("CARGO_CFG_TARGET_ENV"), "msvc") {
            fail(format_args!(
                "building for an MSVC target needs an MSVC host, whose build uses the `cc` crate"
            ));
        }
        let target = env_text("TARGET");
        let cross = !same(&env_text("HOST"), &target);
        let cxx = match target_var("CXX", &target) {
            Some(cxx) => cxx,
            None if cross => concat(&[&target, "-g++"]),
            None => concat(&["c++"]),
        };
        let ar = match target_var("AR", &target) {
            Some(ar) => ar,
            None if cross => concat(&[&target, "-ar"]),
            None => concat(&["ar"]),
        };
        let mut flags = Vec::new();
        let mut at = 0;
        while at < FLAGS.len() {
            flags.push(concat(&[FLAGS[at]]));
            at += 1;
        }
        if let Some(extra) = target_var("CXXFLAGS", &target) {
            push_words(&extra, &mut flags);
        }
        flags.push(concat(&["-I"]));
        flags.push(join(root, "src"));
        Toolchain { cxx, ar, flags }
    }

    fn name(&self) -> &str {
        &self.cxx
    }

    /// The compile of `source` into `object`. Commands and children are
    /// never dropped: what dropping them takes (an environment map, pipes)
    /// would be compiled into the script for nothing, and it ends soon.
    fn compile(&self, source: &str, object: &str, optimised: bool) -> ManuallyDrop<Command> {
        let mut command = ManuallyDrop::new(Command::new(self.cxx.as_str()));
        let flags: &[String] = &self.flags;
        let mut at = 0;
        while at < flags.len() {
            if at == FLAGS.len() {
                let level = if optimised { OPTIMISED } else { PLAIN };
                let mut flag = 0;
                while flag < level.len() {
                    command.arg(level[flag]);
                    flag += 1;
                }
            }
            command.arg(flags[at].as_str());
            at += 1;
        }
        command.arg("-c").arg(source).arg("-o").arg(object);
        command
    }

    /// Archives `objects` as `lib<name>.a` in `out_dir` and, when `link`,
    /// has cargo link it and the C++ runtime into the proc-macro.
    fn archive(&self, name: &str, objects: &[String], out_dir: &str, link: bool) -> String {
        let file = join(out_dir, &concat(&["lib", name, ".a"]));
        let _ = fs::remove_file(file.as_str());
        let mut command = ManuallyDrop::new(Command::new(self.ar.as_str()));
        command.arg("crs").arg(file.as_str());
        let mut at = 0;
        while at < objects.len() {
            command.arg(objects[at].as_str());
            at += 1;
        }
        match command.status() {
            Ok(status) if status.success() => {}
            Ok(status) => fail(format_args!("`{}` failed on {file} ({status})", self.ar)),
            Err(error) => fail(format_args!(
                "cannot run the archiver `{}`: {error}. Point the build at one with AR.",
                self.ar
            )),
        }
        if link {
            cargo("rustc-link-search", &concat(&["native=", out_dir]));
            cargo("rustc-link-lib", &concat(&["static=", name]));
            if let Some(runtime) = self.runtime() {
                cargo("rustc-link-lib", &runtime);
            }
        }
        file
    }

    /// The C++ runtime to link: `CXXSTDLIB` when set, else the one that the
    /// last `-stdlib=` flag selects, else the target's usual one.
    fn runtime(&self) -> Option<String> {
        if let Some(name) = runtime_override() {
            return if name.is_empty() { None } else { Some(name) };
        }
        let flags: &[String] = &self.flags;
        let mut at = flags.len();
        while at > 0 {
            at -= 1;
            if same(&flags[at], "-stdlib=libc++") {
                return Some(concat(&["c++"]));
            }
            if same(&flags[at], "-stdlib=libstdc++") {
                return Some(concat(&["stdc++"]));
            }
        }
        let vendor = env_text("CARGO_CFG_TARGET_VENDOR");
        let os = env_text("CARGO_CFG_TARGET_OS");
        let name = if same(&vendor, "apple") || same(&os, "freebsd") || same(&os, "openbsd") {
            "c++"
        } else if same(&os, "android") {
            "c++_shared"
        } else {
            "stdc++"
        };
        Some(concat(&[name]))
    }
}

#[cfg(target_env = "msvc")]
const OBJECT_EXTENSION: &str = "obj";

/// MSVC, found and configured by `cc`, which also archives.
#[cfg(target_env = "msvc")]
struct Toolchain {
    build: cc::Build,
    compiler: cc::Tool,
}

#[cfg(target_env = "msvc")]
impl Toolchain {
    fn new(root: &str) -> Toolchain {
        let mut build = cc::Build::new();
        build
            .cpp(true)
            .include(join(root, "src"))
            .warnings(true)
            .opt_level_str("g")
            .debug(false);
        for flag in MSVC_FLAGS {
            build.flag(flag);
        }
        let compiler = build.get_compiler();
        Toolchain { build, compiler }
    }

    fn name(&self) -> String {
        self.compiler.path().display().to_string()
    }

    /// `cc` adds no optimisation flag for level "g", which leaves MSVC at
    /// its default, no optimisation: plain.
    fn compile(&self, source: &str, object: &str, optimised: bool) -> ManuallyDrop<Command> {
        let mut command = ManuallyDrop::new(self.compiler.to_command());
        if optimised {
            command.arg("/O1");
        }
        command.arg(concat(&["/Fo", object]));
        command.arg("-c").arg(source);
        command
    }

    /// Archives `objects` as `<name>.lib` in `out_dir` and, when `link`,
    /// has cargo link it into the proc-macro.
    fn archive(&self, name: &str, objects: &[String], out_dir: &str, link: bool) -> String {
        let mut build = self.build.clone();
        build.cargo_metadata(link);
        for object in objects {
            build.object(object);
        }
        build.compile(name);
        join(out_dir, &concat(&[name, ".lib"]))
    }

    fn runtime(&self) -> Option<String> {
        match runtime_override() {
            Some(name) if !name.is_empty() => Some(name),
            _ => None,
        }
    }
}
