//! Compiles the C++ core into the static library that the proc-macro links.
//!
//! `sources.txt` names the directories of each library. Every `.cpp`
//! directly in a `core` directory goes into the proc-macro's library; with
//! the `cli` feature, every `.cpp` in a `tool` directory goes into a second
//! library for the `quillmark-expand` binary.
//!
//! Every crate that uses the derive compiles this script and runs it once
//! per clean build, so both stay short. The script is plain loops over
//! concrete types: each generic helper of the standard library that it
//! calls (sorting, pattern search, iterator adapters, threads) is compiled
//! again into the script, at more cost than the script spends running it.
//! Compiling it takes about 0.68 G instructions with rustc 1.95, of which
//! 0.12 G is what an empty build script costs.
//! With GCC or Clang it runs the compiler and `ar` itself, as parallel
//! processes: the `cc` crate would cost every clean build about a second to
//! compile. MSVC, whose environment takes real finding, goes through `cc`, a
//! build-dependency on MSVC hosts only.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Stdio};
use std::time::SystemTime;

/// The flags of every GCC or Clang compile; the user's `CXXFLAGS` follow.
/// The core includes no standard header heavier than `<new>`, so the
/// language mode costs nothing either way (C++17 and C++20 compile it in the
/// same instructions). `-Og` inlines the core's small accessors: at `-O0` a
/// derive costs the core twice as much (about 157 k instructions against
/// 78 k for a typical item), and `-O1` would cost every clean build 70% more
/// to compile (7.9 G instructions against 4.7 G, GCC 12). No debug info: it
/// would only slow that build down, and the core is debugged through the
/// CMake build. No warnings either: Cargo shows a build script's output
/// only when it fails, checking for them costs the core's compile 2%, and
/// the CMake build and the lint keep it free of them. `PROBE` below must
/// compile with these flags.
#[cfg(not(target_env = "msvc"))]
const FLAGS: &[&str] = &[
    "-std=c++20",
    "-Og",
    "-fPIC",
    "-ffunction-sections",
    "-fdata-sections",
];

/// MSVC's counterparts; `cc` adds its own warning and runtime flags.
#[cfg(target_env = "msvc")]
const MSVC_FLAGS: &[&str] = &["/std:c++20", "/EHsc"];

/// About how many bytes of source one translation unit holds.
const UNIT_BYTES: u64 = 20_000;

/// How a directory's sources become translation units: cut, in name order,
/// into about `UNIT_BYTES` each, the cut falling where a file's middle
/// does. The units compile in parallel, so the largest one sets the wall
/// time, while each one more costs a compiler start and a parse of the
/// core's headers, about 0.25 G instructions. Measured with GCC 12 at `-Og`
/// (instructions over all units, wall time of the parallel compile on a
/// loaded machine): the core as 2 units 4.7 G and 1.0 s, 3 units 5.0 G and
/// 0.8 s, 4 units 5.2 G and 0.6 s, 5 units (this size) 5.5 G and 0.5 s.
/// File-local names only have to be unique within a unit.
fn group_into_units(sources: Vec<PathBuf>) -> Vec<Vec<PathBuf>> {
    // A file counts a byte more than it holds, so that the total is never 0.
    let mut sizes = Vec::new();
    let mut total = 0;
    for source in &sources {
        let size = match fs::metadata(source) {
            Ok(metadata) => metadata.len() + 1,
            Err(_) => 1,
        };
        sizes.push(size);
        total += size;
    }
    let count = (total + UNIT_BYTES - 1) / UNIT_BYTES;
    let mut units: Vec<Vec<PathBuf>> = Vec::new();
    let mut done = 0;
    for (index, source) in sources.into_iter().enumerate() {
        let unit = ((done + sizes[index] / 2) * count / total) as usize;
        if unit >= units.len() {
            units.push(Vec::new());
        }
        let last = units.len() - 1;
        units[last].push(source);
        done += sizes[index];
    }
    units
}

/// What the messages about an unusable compiler say.
const NEEDS: &str = "quillmark needs a C++20 compiler (GCC 10+, Clang 12+ or MSVC 2019+)";
const CHOOSE: &str =
    "Install one, or point the build at one with CXX, e.g. `CXX=clang++-16 cargo build`.";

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
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed=sources.txt");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    let root =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR"));
    let cli = env::var_os("CARGO_FEATURE_CLI").is_some();
    let toolchain = Toolchain::new(&root);

    let list = read_text(&root.join("sources.txt"));
    let mut newest = modified(&root.join("build.rs"));
    let mut units = write_units(&list, "core", &root, &out_dir, &mut newest);
    let core_units = units.len();
    if cli {
        let mut tool_units = write_units(&list, "tool", &root, &out_dir, &mut newest);
        units.append(&mut tool_units);
    }
    let objects = compile_units(&toolchain, &units, &out_dir);
    let (core_objects, tool_objects) = objects.split_at(core_units);

    let core = toolchain.archive("quillmark_core", core_objects, &out_dir, true);
    if cli {
        let tool = toolchain.archive("quillmark_expand", tool_objects, &out_dir, false);
        link_tool(&toolchain, &[tool, core]);
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    process::exit(1)
}

fn read_text(path: &Path) -> String {
    match fs::read_to_string(path) {
        Ok(text) => text,
        Err(error) => fail(&format!("cannot read {}: {error}", path.display())),
    }
}

fn write_text(path: &Path, text: &str) {
    if let Err(error) = fs::write(path, text) {
        fail(&format!("cannot write {}: {error}", path.display()));
    }
}

fn modified(path: &Path) -> Option<SystemTime> {
    match fs::metadata(path) {
        Ok(metadata) => metadata.modified().ok(),
        Err(_) => None,
    }
}

/// The pieces of `text` between runs of ASCII whitespace.
fn words(text: &str) -> Vec<&str> {
    let bytes = text.as_bytes();
    let mut words = Vec::new();
    let mut start = 0;
    for end in 0..=bytes.len() {
        if end == bytes.len() || bytes[end].is_ascii_whitespace() {
            if start < end {
                words.push(&text[start..end]);
            }
            start = end + 1;
        }
    }
    words
}

/// `text` with every byte `from` replaced by the ASCII byte `to`.
fn replace_byte(text: &str, from: u8, to: u8) -> String {
    let mut bytes = text.as_bytes().to_vec();
    for byte in &mut bytes {
        if *byte == from {
            *byte = to;
        }
    }
    String::from_utf8(bytes).expect("an ASCII byte for an ASCII byte keeps UTF-8")
}

/// The directories that `sources.txt` lists for `library`, in its order.
/// Each line names a library and a directory; `#` starts a comment.
fn listed_dirs<'a>(list: &'a str, library: &str) -> Vec<&'a str> {
    let bytes = list.as_bytes();
    let mut dirs = Vec::new();
    let mut line_number = 0;
    let mut start = 0;
    while start < bytes.len() {
        line_number += 1;
        let mut end = start;
        while end < bytes.len() && bytes[end] != b'\n' {
            end += 1;
        }
        let line = &list[start..end];
        start = end + 1;
        let mut content_end = 0;
        while content_end < line.len() && line.as_bytes()[content_end] != b'#' {
            content_end += 1;
        }
        let words = words(&line[..content_end]);
        if words.is_empty() {
            continue;
        }
        if words.len() != 2 || (words[0] != "core" && words[0] != "tool") {
            fail(&format!(
                "sources.txt:{line_number}: expected `core` or `tool` and a directory, \
                 found `{line}`"
            ));
        }
        if words[0] == library {
            dirs.push(words[1]);
        }
    }
    dirs
}

/// A generated unity unit and the newest time of the C++ files it reads.
struct Unit {
    path: PathBuf,
    newest: Option<SystemTime>,
}

/// Writes the unity units of one library. `newest` comes in as the newest
/// input that the units also depend on and goes out with this library's
/// files added, so that a tool unit also sees the core's headers change.
fn write_units(
    list: &str,
    library: &str,
    root: &Path,
    out_dir: &Path,
    newest: &mut Option<SystemTime>,
) -> Vec<Unit> {
    let mut groups = Vec::new();
    for dir in listed_dirs(list, library) {
        // A directory is watched as a whole, so that an added file is seen.
        println!("cargo:rerun-if-changed={dir}");
        let entries = match fs::read_dir(root.join(dir)) {
            Ok(entries) => entries,
            Err(error) => fail(&format!(
                "sources.txt lists {dir}, which cannot be read: {error}"
            )),
        };
        let mut sources = Vec::new();
        for entry in entries {
            let path = match entry {
                Ok(entry) => entry.path(),
                Err(error) => fail(&format!("cannot list {dir}: {error}")),
            };
            let extension = match path.extension() {
                Some(extension) => extension,
                None => continue,
            };
            let is_source = extension == "cpp";
            if is_source || extension == "hpp" || extension == "h" {
                *newest = (*newest).max(modified(&path));
            }
            if is_source {
                sources.push(path);
            }
        }
        // Sorted, so that a unit's text, and with it its object, is stable.
        for sorted in 1..sources.len() {
            let mut at = sources.len() - sorted - 1;
            while at + 1 < sources.len() && sources[at] > sources[at + 1] {
                sources.swap(at, at + 1);
                at += 1;
            }
        }
        if !sources.is_empty() {
            groups.append(&mut group_into_units(sources));
        }
    }
    let mut units = Vec::new();
    for (index, sources) in groups.iter().enumerate() {
        let path = out_dir.join(format!("quillmark_{library}_{index}.cpp"));
        let mut text = String::from("// Generated by build.rs.\n");
        for source in sources {
            text.push_str("#include \"");
            text.push_str(&replace_byte(&source.to_string_lossy(), b'\\', b'/'));
            text.push_str("\"\n");
        }
        // An unchanged unit keeps its time stamp, so that its object is reused.
        if fs::read_to_string(&path).ok().as_deref() != Some(text.as_str()) {
            write_text(&path, &text);
        }
        *newest = (*newest).max(modified(&path));
        units.push(Unit { path, newest: None });
    }
    for unit in &mut units {
        unit.newest = *newest;
    }
    units
}

/// A compiler process and what to record once it succeeds.
struct Job {
    child: Child,
    command: String,
    stamp_path: PathBuf,
    stamp: String,
}

/// Compiles every unit whose object is missing or stale, all at once, and
/// returns the objects in the order of `units`. An object is kept when the
/// stamp beside it records the same command and the same newest input time
/// as now; a time, rather than the object's own age, also catches an edit
/// made while the object was compiling.
fn compile_units(toolchain: &Toolchain, units: &[Unit], out_dir: &Path) -> Vec<PathBuf> {
    let mut objects = Vec::new();
    let mut jobs = Vec::new();
    for unit in units {
        let object = unit.path.with_extension(OBJECT_EXTENSION);
        let mut command = toolchain.compile(&unit.path, &object);
        let command_text = format!("{command:?}");
        let stamp_path = unit.path.with_extension("stamp");
        let stamp = format!("{command_text}\n{:?}\n", unit.newest);
        let reusable = object.exists()
            && fs::read_to_string(&stamp_path).ok().as_deref() == Some(stamp.as_str());
        objects.push(object);
        if reusable {
            continue;
        }
        let _ = fs::remove_file(&stamp_path);
        println!("running: {command_text}");
        match command.spawn() {
            Ok(child) => jobs.push(Job {
                child,
                command: command_text,
                stamp_path,
                stamp,
            }),
            Err(error) => {
                for mut job in jobs {
                    let _ = job.child.wait();
                }
                fail(&format!(
                    "{NEEDS}, and `{}` cannot be run: {error}.\n  \
                     command: {command_text}\n  {CHOOSE}",
                    toolchain.name()
                ));
            }
        }
    }
    // The compiler has said what is wrong; only name the commands that failed.
    let mut failures = String::new();
    let mut first_failed = None;
    for mut job in jobs {
        let outcome = match job.child.wait() {
            Ok(status) if status.success() => {
                write_text(&job.stamp_path, &job.stamp);
                continue;
            }
            Ok(status) => status.to_string(),
            Err(error) => error.to_string(),
        };
        if !failures.is_empty() {
            failures.push('\n');
        }
        failures.push_str(&format!(
            "the C++ compiler failed ({outcome}): {}",
            job.command
        ));
        if first_failed.is_none() {
            first_failed = Some(job.command);
        }
    }
    let command = match first_failed {
        Some(command) => command,
        None => return objects,
    };
    if !compiles_probe(toolchain, out_dir) {
        fail(&format!(
            "{NEEDS}, and `{}` does not compile C++20 with the build's flags.\n  \
             command: {command}\n  {CHOOSE}",
            toolchain.name()
        ));
    }
    fail(&failures);
}

fn compiles_probe(toolchain: &Toolchain, out_dir: &Path) -> bool {
    let source = out_dir.join("quillmark_probe.cpp");
    write_text(&source, PROBE);
    let status = toolchain
        .compile(&source, &source.with_extension(OBJECT_EXTENSION))
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status();
    match status {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}

/// Cargo hands `rustc-link-lib` to the library target only, and the
/// proc-macro is no library that the binary links, so the binary gets both
/// archives and the C++ runtime as arguments of its own. A linker that reads
/// archives once, left to right, needs the tool's before the core it calls.
fn link_tool(toolchain: &Toolchain, archives: &[PathBuf]) {
    for archive in archives {
        println!("cargo:rustc-link-arg-bins={}", archive.display());
    }
    if let Some(runtime) = toolchain.runtime() {
        println!("cargo:rustc-link-arg-bins=-l{runtime}");
    }
}

/// The first of a variable's target forms that is set, as other build
/// tools read them; a change to any of them reruns this script.
#[cfg(not(target_env = "msvc"))]
fn target_var(name: &str) -> Option<String> {
    let target = env::var("TARGET").unwrap_or_default();
    let candidates = [
        format!("{name}_{target}"),
        format!("{name}_{}", replace_byte(&target, b'-', b'_')),
        format!("TARGET_{name}"),
        name.to_string(),
    ];
    let mut found = None;
    for var in &candidates {
        println!("cargo:rerun-if-env-changed={var}");
        if found.is_none() {
            found = env::var(var).ok();
        }
    }
    found
}

/// `CXXSTDLIB` when set (empty for none), else `None` for the toolchain's
/// own choice.
fn runtime_override() -> Option<Option<String>> {
    println!("cargo:rerun-if-env-changed=CXXSTDLIB");
    match env::var("CXXSTDLIB") {
        Ok(name) if name.is_empty() => Some(None),
        Ok(name) => Some(Some(name)),
        Err(_) => None,
    }
}

#[cfg(not(target_env = "msvc"))]
const OBJECT_EXTENSION: &str = "o";

/// GCC, Clang or a compatible driver, with `ar`.
#[cfg(not(target_env = "msvc"))]
struct Toolchain {
    cxx: String,
    ar: String,
    /// Ours, then `CXXFLAGS`, then the include directory.
    flags: Vec<String>,
}

#[cfg(not(target_env = "msvc"))]
impl Toolchain {
    fn new(root: &Path) -> Toolchain {
        if env::var("CARGO_CFG_TARGET_ENV").as_deref() == Ok("msvc") {
            fail("building for an MSVC target needs an MSVC host, whose build uses the `cc` crate");
        }
        let target = env::var("TARGET").unwrap_or_default();
        let cross = env::var("HOST").unwrap_or_default() != target;
        let cxx = match target_var("CXX") {
            Some(cxx) => cxx,
            None if cross => format!("{target}-g++"),
            None => "c++".to_string(),
        };
        let ar = match target_var("AR") {
            Some(ar) => ar,
            None if cross => format!("{target}-ar"),
            None => "ar".to_string(),
        };
        let mut flags = Vec::new();
        for flag in FLAGS {
            flags.push(String::from(*flag));
        }
        let extra = target_var("CXXFLAGS").unwrap_or_default();
        for flag in words(&extra) {
            flags.push(String::from(flag));
        }
        flags.push(String::from("-I"));
        flags.push(root.join("src").display().to_string());
        Toolchain { cxx, ar, flags }
    }

    fn name(&self) -> &str {
        &self.cxx
    }

    fn compile(&self, source: &Path, object: &Path) -> Command {
        let mut command = Command::new(&self.cxx);
        command.args(&self.flags);
        command.arg("-c").arg(source).arg("-o").arg(object);
        command
    }

    /// Archives `objects` as `lib<name>.a` in `out_dir` and, when `link`,
    /// has cargo link it and the C++ runtime into the proc-macro.
    fn archive(&self, name: &str, objects: &[PathBuf], out_dir: &Path, link: bool) -> PathBuf {
        let file = out_dir.join(format!("lib{name}.a"));
        let _ = fs::remove_file(&file);
        let status = Command::new(&self.ar)
            .arg("crs")
            .arg(&file)
            .args(objects)
            .status();
        match status {
            Ok(status) if status.success() => {}
            Ok(status) => fail(&format!(
                "`{}` failed on {} ({status})",
                self.ar,
                file.display()
            )),
            Err(error) => fail(&format!(
                "cannot run the archiver `{}`: {error}. Point the build at one with AR.",
                self.ar
            )),
        }
        if link {
            println!("cargo:rustc-link-search=native={}", out_dir.display());
            println!("cargo:rustc-link-lib=static={name}");
            if let Some(runtime) = self.runtime() {
                println!("cargo:rustc-link-lib={runtime}");
            }
        }
        file
    }

    /// The C++ runtime to link: `CXXSTDLIB` when set, else the one that the
    /// last `-stdlib=` flag selects, else the target's usual one.
    fn runtime(&self) -> Option<String> {
        if let Some(name) = runtime_override() {
            return name;
        }
        for flag in self.flags.iter().rev() {
            match flag.as_str() {
                "-stdlib=libc++" => return Some("c++".to_string()),
                "-stdlib=libstdc++" => return Some("stdc++".to_string()),
                _ => {}
            }
        }
        let vendor = env::var("CARGO_CFG_TARGET_VENDOR").unwrap_or_default();
        let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
        let name = match os.as_str() {
            _ if vendor == "apple" => "c++",
            "freebsd" | "openbsd" => "c++",
            "android" => "c++_shared",
            _ => "stdc++",
        };
        Some(name.to_string())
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
    fn new(root: &Path) -> Toolchain {
        let mut build = cc::Build::new();
        build
            .cpp(true)
            .include(root.join("src"))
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

    fn compile(&self, source: &Path, object: &Path) -> Command {
        let mut command = self.compiler.to_command();
        command.arg(format!("/Fo{}", object.display()));
        command.arg("-c").arg(source);
        command
    }

    /// Archives `objects` as `<name>.lib` in `out_dir` and, when `link`,
    /// has cargo link it into the proc-macro.
    fn archive(&self, name: &str, objects: &[PathBuf], out_dir: &Path, link: bool) -> PathBuf {
        let mut build = self.build.clone();
        build.cargo_metadata(link);
        for object in objects {
            build.object(object);
        }
        build.compile(name);
        out_dir.join(format!("{name}.lib"))
    }

    fn runtime(&self) -> Option<String> {
        runtime_override().unwrap_or(None)
    }
}
