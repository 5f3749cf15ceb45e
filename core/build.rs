//! Compiles the C++ core into the static library that the proc-macro links.
//!
//! `sources.txt` names the directories of each library. Every `.cpp`
//! directly in a `core` directory goes into the proc-macro's library; with
//! the `cli` feature, every `.cpp` in a `tool` directory goes into a second
//! library for the `quillmark-expand` binary. The files are cut into unity
//! units (`plan`), compiled by the compiler that the variables name
//! (`toolchain`), as many at once as cargo's jobserver allows (`jobs`,
//! `jobserver`).
//!
//! Every crate that uses the derive compiles this script and runs it once
//! per clean build, so both stay short: `bench/README.md` has what its
//! compile costs. It is plain loops over `&str`, `String` and
//! `Vec<String>`, and compares and cuts strings by hand (`text`): each
//! generic or inline helper of the standard library that it calls is
//! compiled again into the script. With GCC or Clang it runs the compiler
//! and `ar` itself, as parallel processes, where the `cc` crate and a
//! jobserver crate would cost every clean build more to compile than the
//! script does. MSVC, whose environment takes real finding, goes through
//! `cc`, a build-dependency on MSVC hosts only.

#[path = "src/build_script/jobs.rs"]
mod jobs;
#[path = "src/build_script/jobserver.rs"]
mod jobserver;
// The compiler's words and flags are `cc`'s to choose on MSVC hosts.
#[cfg_attr(target_env = "msvc", allow(dead_code))]
#[path = "src/build_script/plan.rs"]
mod plan;
#[cfg_attr(target_env = "msvc", allow(dead_code))]
#[path = "src/build_script/text.rs"]
mod text;
#[path = "src/build_script/toolchain.rs"]
mod toolchain;

use plan::Units;
use std::env;
use std::fmt::{Arguments, Write};
use std::fs;
use std::io;
use std::process;
use text::{before, concat, has_extension, join, same};
use toolchain::{Toolchain, OBJECT_EXTENSION};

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

fn main() {
    cargo("rerun-if-changed", "build.rs");
    cargo("rerun-if-changed", "sources.txt");
    let out_dir = cargo_var("OUT_DIR");
    let root = cargo_var("CARGO_MANIFEST_DIR");
    let cli = !env_text("CARGO_FEATURE_CLI").is_empty();
    let toolchain = Toolchain::new(&root);
    // As many units as cargo runs jobs (`-j`), and no more compilers at once
    // than its jobserver allows: on a machine of few CPUs the crates that
    // cargo builds meanwhile keep their share.
    let jobs = match text::count(&env_text("NUM_JOBS")) {
        Some(jobs) if jobs > 0 => jobs,
        _ => u64::MAX,
    };

    let list_path = join(&root, "sources.txt");
    let list = match fs::read_to_string(list_path.as_str()) {
        Ok(text) => text,
        Err(error) => fail_on(&["cannot read ", &list_path], &error),
    };
    let list = match plan::read_list(&list) {
        Ok(list) => list,
        Err(message) => fail(format_args!("{message}")),
    };
    // The times of the inputs, which each unit's stamp records: the script
    // and the core's C++ files for the core's units, and the tool's files
    // too for the tool's, so that they also see the core's headers change.
    let mut times = String::new();
    note_modified(&join(&root, "build.rs"), &mut times);
    let mut sources = Vec::new();
    let mut at = 0;
    while at < list.core.len() {
        dir_sources(&root, &list.core[at], &mut times, &mut sources);
        at += 1;
    }
    let mut units = match plan::core_units(&sources, &root, list.optimised, file_size, jobs) {
        Ok(units) => units,
        Err(message) => fail(format_args!("{message}")),
    };
    let mut all_times = concat(&[&times]);
    at = 0;
    while cli && at < list.tool.len() {
        let mut sources = Vec::new();
        dir_sources(&root, &list.tool[at], &mut all_times, &mut sources);
        plan::add_tool_units(&mut units, &sources, file_size);
        at += 1;
    }
    let times = [times.as_str(), all_times.as_str()];
    let (objects, tool_objects) = compile(&toolchain, &units, cli, times, &out_dir, jobs);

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

/// Writes each unit, compiles every one whose object is missing or stale,
/// and returns the objects of the core and of the tool, in order. An object
/// is kept when the stamp beside it records the same command and the same
/// times of its inputs as now; times, rather than the object's own age,
/// also catch an edit made while the object was compiling.
fn compile(
    toolchain: &Toolchain,
    units: &Units,
    cli: bool,
    times: [&str; 2],
    out_dir: &str,
    jobs: u64,
) -> (Vec<String>, Vec<String>) {
    let opt_level = env_text("OPT_LEVEL");
    let mut objects = Vec::new();
    let mut tool_objects = Vec::new();
    let mut to_run = Vec::new();
    let mut at = 0;
    while at < units.texts.len() {
        let tool = at >= units.core_end;
        let (kind, number) = if tool {
            ("quillmark_tool_", at - units.core_end)
        } else {
            ("quillmark_core_", at)
        };
        let mut name = concat(&[kind]);
        let _ = write!(name, "{number}");
        let base = join(out_dir, &name);
        let source_name = concat(&[&name, ".cpp"]);
        let source = join(out_dir, &source_name);
        // An unchanged unit keeps its time stamp, so that its object is reused.
        if !holds(&source, &units.texts[at]) {
            write_text(&source, &units.texts[at]);
        }
        let object = concat(&[&base, ".", OBJECT_EXTENSION]);
        let level = plan::unit_level(units, at, cli, &opt_level);
        let (command, text) = toolchain.compile(out_dir, &source_name, &object, level, true);
        let stamp_path = concat(&[&base, ".stamp"]);
        let mut stamp = concat(&[&text, "\n", times[tool as usize]]);
        note_modified(&source, &mut stamp);
        let reusable = match fs::metadata(object.as_str()) {
            Ok(_) => holds(&stamp_path, &stamp),
            Err(_) => false,
        };
        if tool {
            tool_objects.push(object);
        } else {
            objects.push(object);
        }
        at += 1;
        if reusable {
            continue;
        }
        let _ = fs::remove_file(stamp_path.as_str());
        to_run.push(jobs::Job {
            command,
            text,
            stamp_path,
            stamp,
            child: None,
        });
    }
    let limit = if jobs > usize::MAX as u64 {
        usize::MAX
    } else {
        jobs as usize
    };
    let jobserver = jobserver::jobserver_path(&env_text("CARGO_MAKEFLAGS"));
    let mut slots = jobserver::Slots::new(&jobserver, limit);
    let outcome = jobs::run(&mut to_run, &mut slots);
    if outcome.first_failed.is_empty() {
        return (objects, tool_objects);
    }
    // Tells a compiler that cannot be run, or has no C++20, from a wrapper
    // that cannot be run and from errors in the sources, which the
    // compiler has already shown.
    // The probe compiles in `out_dir`, as the units do.
    write_text(&join(out_dir, "quillmark_probe.cpp"), PROBE);
    let object = concat(&["quillmark_probe.", OBJECT_EXTENSION]);
    let compiler = &toolchain.name;
    let command = &outcome.first_failed;
    let why = toolchain.probe(out_dir, "quillmark_probe.cpp", &object);
    if !why.is_empty() {
        fail(format_args!(
            "{NEEDS}, and {compiler} {why}.\n  command: {command}\n  {CHOOSE}"
        ));
    }
    let wrapper = &toolchain.wrapper_name;
    if !outcome.not_started.is_empty() && !wrapper.is_empty() {
        fail(format_args!(
            "the compiler wrapper {wrapper} cannot be run: {}.\n  command: {command}",
            outcome.not_started
        ));
    }
    fail(format_args!("{}", outcome.failures));
}

/// Prints an instruction to cargo.
fn cargo(key: &str, value: &str) {
    println!("cargo:{key}={value}");
}

fn fail(message: Arguments) -> ! {
    eprintln!("error: {message}");
    process::exit(1)
}

/// Fails with what could not be done, in parts, and the error that says why.
fn fail_on(what: &[&str], error: &io::Error) -> ! {
    fail(format_args!("{}: {error}", concat(what)))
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

fn write_text(path: &str, text: &str) {
    if let Err(error) = fs::write(path, text.as_bytes()) {
        fail_on(&["cannot write ", path], &error);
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

/// Adds the `.cpp` files directly in `dir` to `sources`, sorted, so that a
/// unit's text, and with it its object, is stable. `times` gains the times
/// of its C++ files, headers included. A directory is watched as a whole,
/// so that an added file is seen.
fn dir_sources(root: &str, dir: &str, times: &mut String, sources: &mut Vec<String>) {
    cargo("rerun-if-changed", dir);
    let path = join(root, dir);
    let mut entries = match fs::read_dir(path.as_str()) {
        Ok(entries) => entries,
        Err(error) => fail_on(
            &["sources.txt lists ", dir, ", which cannot be read"],
            &error,
        ),
    };
    let first = sources.len();
    loop {
        let name = match entries.next() {
            Some(Ok(entry)) => entry.file_name(),
            Some(Err(error)) => fail_on(&["cannot list ", dir], &error),
            None => return,
        };
        // A name that is not Unicode is none of ours: the package's C++
        // files are named in ASCII.
        let name = match name.to_str() {
            Some(name) => name,
            None => continue,
        };
        let is_source = has_extension(name, ".cpp");
        if !is_source && !has_extension(name, ".hpp") && !has_extension(name, ".h") {
            continue;
        }
        let file = join(&path, name);
        note_modified(&file, times);
        if is_source {
            let mut at = sources.len();
            while at > first && before(&file, &sources[at - 1]) {
                at -= 1;
            }
            sources.insert(at, file);
        }
    }
}
