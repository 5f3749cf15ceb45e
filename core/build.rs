//! Compiles the C++ core into the static library that the derive links,
//! and, run again by the tools' build script, the tools' C++ on top of it.
//!
//! `sources.txt`, beside the manifest of the package being built, names
//! the directories of each library. Every `.cpp` directly in a `core`
//! directory goes into the core's library; every `.cpp` in a `tool`
//! directory into the tools' library. The files are cut into unity units
//! (`plan`), compiled by the compiler that the variables name
//! (`toolchain`), as many at once as cargo's jobserver allows (`jobs`,
//! `jobserver`). The modules live in `compile/`, take what they need as
//! arguments, and reach cargo and the file system through `script`.
//!
//! The core hands its dependents (cargo's `DEP_QUILLMARK_*`) its include
//! directory, the times of its inputs and the path of this script itself:
//! the tools' build script runs it with the tools' own variables, so that
//! one compile driver, wrappers, jobserver and probe included, serves
//! both packages, and neither the derive's users nor the core pay for a
//! crate of build helpers.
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

#[path = "compile/jobs.rs"]
mod jobs;
#[path = "compile/jobserver.rs"]
mod jobserver;
// The compiler's words and flags are `cc`'s to choose on MSVC hosts.
#[cfg_attr(target_env = "msvc", allow(dead_code))]
#[path = "compile/plan.rs"]
mod plan;
#[path = "compile/script.rs"]
mod script;
#[cfg_attr(target_env = "msvc", allow(dead_code))]
#[path = "compile/text.rs"]
mod text;
#[path = "compile/toolchain.rs"]
mod toolchain;

use plan::Units;
use script::{
    cargo, cargo_var, env_text, fail, fail_on, file_size, note_modified, read_text, write_text,
};
use std::fs;
use text::{before, concat, has_extension, join, same};
use toolchain::{Toolchain, OBJECT_EXTENSION};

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

/// The file in the core's `OUT_DIR` with the times of its inputs, which
/// the tools' units' stamps record too, so that they see the core's
/// headers change.
const INPUTS: &str = "quillmark_inputs.txt";

fn main() {
    cargo("rerun-if-changed", "build.rs");
    cargo("rerun-if-changed", "sources.txt");
    let out_dir = cargo_var("OUT_DIR");
    let root = cargo_var("CARGO_MANIFEST_DIR");
    // Set only for a package that depends on the core: the tools, whose
    // build script runs this one.
    let core_include = env_text("DEP_QUILLMARK_INCLUDE");
    let for_dependent = !core_include.is_empty();
    // Units by the jobs that cargo runs (`-j`), and no more compilers at once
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
    // and the core's C++ files for the core's units, and for the tools'
    // the core's times, handed down, then their own files', so that they
    // also see the core's headers change.
    let mut times = String::new();
    if for_dependent {
        match read_text(&env_text("DEP_QUILLMARK_INPUTS")) {
            Some(core_times) => times.push_str(&core_times),
            None => fail(format_args!("the core handed down no times of its inputs")),
        }
    } else {
        note_modified(&join(&root, "build.rs"), &mut times);
    }
    let mut sources = Vec::new();
    let mut at = 0;
    while !for_dependent && at < list.core.len() {
        dir_sources(&root, &list.core[at], &mut times, &mut sources);
        at += 1;
    }
    let mut units = match plan::core_units(&sources, &root, list.optimised, file_size, jobs) {
        Ok(units) => units,
        Err(message) => fail(format_args!("{message}")),
    };
    let mut all_times = concat(&[&times]);
    at = 0;
    while for_dependent && at < list.tool.len() {
        let mut sources = Vec::new();
        dir_sources(&root, &list.tool[at], &mut all_times, &mut sources);
        plan::add_tool_units(&mut units, &sources, file_size);
        at += 1;
    }
    // The core's headers by their directory's name (`syntax/...`), the
    // tools' by their room's under `src/` (`input/...`), and the lexer's
    // under the package (`lex/...`).
    // Pushed, not `vec![...]`, which compiles a boxed array of each length
    // into the script.
    let mut includes = Vec::new();
    if for_dependent {
        includes.push(join(&root, "src"));
        includes.push(concat(&[&root]));
        includes.push(core_include);
    } else {
        includes.push(join(&root, "src"));
    }
    let toolchain = Toolchain::new(includes);
    // The tools are run over whole source trees, and compiled once: every
    // unit at the tool's level when the profile optimises.
    let for_tools = for_dependent || !env_text("CARGO_FEATURE_TOOLS").is_empty();
    let objects = compile(&toolchain, &units, for_tools, &all_times, &out_dir, jobs);

    if for_dependent {
        toolchain.archive("quillmark_expand", &objects, &out_dir, true);
        return;
    }
    toolchain.archive("quillmark_core", &objects, &out_dir, true);
    let inputs = join(&out_dir, INPUTS);
    write_text(&inputs, &times);
    cargo("include", &join(&root, "src"));
    cargo("inputs", &inputs);
    if let Ok(path) = std::env::current_exe() {
        if let Some(path) = path.to_str() {
            cargo("builder", path);
        }
    }
}

/// Writes each unit, compiles every one whose object is missing or stale,
/// and returns the objects, in order. An object is kept when the stamp
/// beside it records the same command and the same times of its inputs
/// (`times`) as now (`plan::stamp`, `plan::reuse`).
fn compile(
    toolchain: &Toolchain,
    units: &Units,
    for_tools: bool,
    times: &str,
    out_dir: &str,
    jobs: u64,
) -> Vec<String> {
    let opt_level = env_text("OPT_LEVEL");
    let names = plan::unit_names(units);
    let mut objects = Vec::new();
    let mut to_run = Vec::new();
    let mut at = 0;
    while at < names.len() {
        let base = join(out_dir, &names[at]);
        let source_name = concat(&[&names[at], ".cpp"]);
        let source = join(out_dir, &source_name);
        // An unchanged unit keeps its time stamp, so that its object is reused.
        if !holds(&source, &units.texts[at]) {
            write_text(&source, &units.texts[at]);
        }
        let object = concat(&[&base, ".", OBJECT_EXTENSION]);
        let level = plan::unit_level(units, at, for_tools, &opt_level);
        let (command, text) = toolchain.compile(out_dir, &source_name, &object, level, true);
        let stamp_path = concat(&[&base, ".stamp"]);
        let mut unit_time = String::new();
        note_modified(&source, &mut unit_time);
        let stamp = plan::stamp(&text, times, &unit_time);
        let found = read_text(&stamp_path);
        let reusable = plan::reuse(script::exists(&object), found.as_deref(), &stamp);
        objects.push(object);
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
        return objects;
    }
    // Tells a compiler that cannot be run, or has no C++20, from a wrapper
    // that cannot be run and from errors in the sources, which the
    // compiler has already shown.
    // The probe compiles in `out_dir`, as the units do.
    write_text(&join(out_dir, "quillmark_probe.cpp"), PROBE);
    let object = concat(&["quillmark_probe.", OBJECT_EXTENSION]);
    let probe = toolchain.probe(out_dir, "quillmark_probe.cpp", &object);
    fail(format_args!(
        "{}",
        plan::failure_message(&plan::Failure {
            compiler: &toolchain.name,
            wrapper: &toolchain.wrapper_name,
            command: &outcome.first_failed,
            probe: &probe,
            not_started: &outcome.not_started,
            failures: &outcome.failures,
        })
    ));
}

/// Whether `path` holds exactly `text`.
fn holds(path: &str, text: &str) -> bool {
    match read_text(path) {
        Some(found) => same(&found, text),
        None => false,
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
