//! Compiles the C++ core into the static library that the proc-macro links.
//!
//! Every `.cpp` directly under `src/` and `src/syntax/` belongs to the core,
//! except the lexer, which only the unit tests and the tools need. The
//! directories are listed, so a new source file needs no edit here.
//!
//! With the `cli` feature, the lexer and the previewer's sources (all of
//! `tools/quillmark-expand/*.cpp` but its C `main`, which the Rust binary
//! replaces) become a second library for the `quillmark-expand` binary.
//!
//! Every crate that uses the derive pays for this build once, so it is laid
//! out for a short clean build: each directory becomes one generated
//! translation unit (the standard headers dominate the cost of a small file,
//! and a unity unit parses them once), and the two units compile in
//! parallel. With GCC or Clang the script runs the compiler and `ar`
//! itself: the `cc` crate would cost every clean build about a second to
//! compile, more than the work it does here. MSVC, whose environment takes
//! real finding, goes through `cc`, a build-dependency on MSVC hosts only.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::thread;
use std::time::SystemTime;

/// Sources that are not part of the proc-macro.
const EXCLUDED: &[&str] = &[];

/// Each directory is one unity unit; file-local names only have to be
/// unique within a directory.
const SOURCE_DIRS: &[&str] = &["src", "src/syntax"];

/// The previewer's unity unit holds the lexer as well, so the names in the
/// lexer's anonymous namespace must not clash with the tool's either.
const TOOL_DIR: &str = "tools/quillmark-expand";
const TOOL_EXTRA: &[&str] = &["src/lex/lex.cpp", "src/lex/lex_text.cpp"];
const TOOL_EXCLUDED: &[&str] = &[];

fn listed(dir: &str, extensions: &[&str]) -> Vec<PathBuf> {
    let mut found: Vec<PathBuf> = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("cannot list {dir}: {e}"))
        .map(|entry| entry.expect("readable directory entry").path())
        .filter(|path| {
            path.extension()
                .and_then(|ext| ext.to_str())
                .map_or(false, |ext| extensions.contains(&ext))
        })
        .collect();
    found.sort();
    found
}

fn core_sources(dir: &str) -> Vec<PathBuf> {
    let mut sources = listed(dir, &["cpp"]);
    sources.retain(|path| !EXCLUDED.iter().any(|e| path == Path::new(e)));
    sources
}

fn tool_sources() -> Vec<PathBuf> {
    let mut sources: Vec<PathBuf> = TOOL_EXTRA.iter().map(PathBuf::from).collect();
    sources.extend(
        listed(TOOL_DIR, &["cpp"])
            .into_iter()
            .filter(|path| !TOOL_EXCLUDED.iter().any(|e| path == Path::new(e))),
    );
    sources
}

/// How to run the C++ toolchain: compile one unit, archive objects.
trait Toolchain: Sync {
    fn object_extension(&self) -> &'static str;
    fn compile_command(&self, unity: &Path, object: &Path) -> Command;
    /// Archives the objects as `name` in `out_dir`; returns the file.
    fn archive(&self, name: &str, objects: &[PathBuf], out_dir: &Path, link: bool) -> PathBuf;
    fn is_msvc(&self) -> bool;
}

/// GCC, Clang and compatible drivers, configured from the same variables
/// that build tools commonly honour (`CXX`, `CXXFLAGS`, `AR`, with their
/// `_<target>` forms).
struct Gnu {
    include: PathBuf,
    cxx: String,
    ar: String,
    flags: Vec<String>,
}

fn target_var(name: &str) -> Option<String> {
    let target = env::var("TARGET").unwrap_or_default();
    let candidates = [
        format!("{name}_{target}"),
        format!("{name}_{}", target.replace('-', "_")),
        format!("TARGET_{name}"),
        name.to_string(),
    ];
    for var in &candidates {
        println!("cargo:rerun-if-env-changed={var}");
    }
    candidates.iter().find_map(|var| env::var(var).ok())
}

impl Gnu {
    fn new() -> Self {
        let target = env::var("TARGET").unwrap_or_default();
        let host = env::var("HOST").unwrap_or_default();
        let cross = target != host;
        let cxx = target_var("CXX").unwrap_or_else(|| {
            if cross {
                format!("{target}-g++")
            } else {
                "c++".to_string()
            }
        });
        let ar = target_var("AR").unwrap_or_else(|| {
            if cross {
                format!("{target}-ar")
            } else {
                "ar".to_string()
            }
        });
        // `-Og` compiles as fast as `-O0` here but inlines the standard
        // library's small accessors, which cuts the core's cost per derive
        // by about four; `-O1` and above would add a second or more to every
        // clean build. No debug info: it would only slow that build down,
        // and the core is debugged through the CMake build.
        let mut flags: Vec<String> = ["-std=c++20", "-Og", "-fPIC", "-Wall", "-Wextra"]
            .iter()
            .map(|f| f.to_string())
            .collect();
        flags.push("-ffunction-sections".to_string());
        flags.push("-fdata-sections".to_string());
        if let Some(extra) = target_var("CXXFLAGS") {
            flags.extend(extra.split_whitespace().map(str::to_string));
        }
        let root = env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR");
        let include = Path::new(&root).join("src");
        Gnu {
            include,
            cxx,
            ar,
            flags,
        }
    }
}

impl Toolchain for Gnu {
    fn object_extension(&self) -> &'static str {
        "o"
    }

    fn compile_command(&self, unity: &Path, object: &Path) -> Command {
        let mut command = Command::new(&self.cxx);
        command.args(&self.flags).arg("-I").arg(&self.include);
        command.arg("-c").arg(unity);
        command.arg("-o").arg(object);
        command
    }

    fn archive(&self, name: &str, objects: &[PathBuf], out_dir: &Path, link: bool) -> PathBuf {
        let file = out_dir.join(format!("lib{name}.a"));
        let _ = fs::remove_file(&file);
        let status = Command::new(&self.ar)
            .arg("crs")
            .arg(&file)
            .args(objects)
            .status()
            .unwrap_or_else(|e| panic!("cannot run the archiver {:?}: {e}", self.ar));
        if !status.success() {
            panic!("the archiver failed on {} ({status})", file.display());
        }
        if link {
            println!("cargo:rustc-link-search=native={}", out_dir.display());
            println!("cargo:rustc-link-lib=static={name}");
            if let Some(runtime) = cpp_runtime(false) {
                println!("cargo:rustc-link-lib={runtime}");
            }
        }
        file
    }

    fn is_msvc(&self) -> bool {
        false
    }
}

#[cfg(target_env = "msvc")]
struct Msvc(cc::Build);

#[cfg(target_env = "msvc")]
impl Msvc {
    fn new() -> Self {
        let mut build = cc::Build::new();
        build
            .cpp(true)
            .include("src")
            .warnings(true)
            .opt_level_str("g")
            .debug(false)
            .flag("/std:c++20")
            .flag("/EHsc");
        Msvc(build)
    }
}

#[cfg(target_env = "msvc")]
impl Toolchain for Msvc {
    fn object_extension(&self) -> &'static str {
        "obj"
    }

    fn compile_command(&self, unity: &Path, object: &Path) -> Command {
        let mut command = self.0.get_compiler().to_command();
        command.arg(format!("/Fo{}", object.display()));
        command.arg("-c").arg(unity);
        command
    }

    fn archive(&self, name: &str, objects: &[PathBuf], out_dir: &Path, link: bool) -> PathBuf {
        let mut archive = self.0.clone();
        archive.cargo_metadata(link);
        for object in objects {
            archive.object(object);
        }
        archive.compile(name);
        out_dir.join(format!("{name}.lib"))
    }

    fn is_msvc(&self) -> bool {
        true
    }
}

#[cfg(target_env = "msvc")]
fn toolchain() -> Box<dyn Toolchain> {
    Box::new(Msvc::new())
}

#[cfg(not(target_env = "msvc"))]
fn toolchain() -> Box<dyn Toolchain> {
    if env::var("CARGO_CFG_TARGET_ENV").as_deref() == Ok("msvc") {
        panic!("building for an MSVC target needs an MSVC host, whose build uses the `cc` crate");
    }
    Box::new(Gnu::new())
}

fn write_unity(out_dir: &Path, root: &Path, dir: &str, sources: &[PathBuf]) -> PathBuf {
    let mut text = String::from("// Generated by build.rs.\n");
    for source in sources {
        text.push_str(
            &format!("#include \"{}\"\n", root.join(source).display()).replace('\\', "/"),
        );
    }
    let unity = out_dir.join(format!("quillmark_{}.cpp", dir.replace('/', "_")));
    // An unchanged unit keeps its time stamp, so that its object is reused.
    if fs::read_to_string(&unity).ok().as_deref() != Some(text.as_str()) {
        fs::write(&unity, text).unwrap_or_else(|e| panic!("cannot write {}: {e}", unity.display()));
    }
    unity
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// The directories are watched as a whole, so that an added file is seen;
/// that also reruns this script when only `src/lib.rs` changed. An object
/// is kept when the stamp beside it records the same command and the same
/// newest C++ file time as now; a time, rather than the object's own age,
/// also catches an edit made while the object was compiling.
fn compile_object(
    toolchain: &dyn Toolchain,
    unity: &Path,
    newest_input: Option<SystemTime>,
) -> PathBuf {
    let object = unity.with_extension(toolchain.object_extension());
    let mut command = toolchain.compile_command(unity, &object);
    let stamp_path = unity.with_extension("stamp");
    let stamp = format!("{command:?}\n{newest_input:?}\n");
    if object.exists() && fs::read_to_string(&stamp_path).ok().as_deref() == Some(stamp.as_str()) {
        return object;
    }
    let _ = fs::remove_file(&stamp_path);
    println!("running: {command:?}");
    let status = command
        .status()
        .unwrap_or_else(|e| panic!("cannot run the C++ compiler ({command:?}): {e}"));
    if !status.success() {
        panic!("the C++ compiler failed on {} ({status})", unity.display());
    }
    fs::write(&stamp_path, stamp)
        .unwrap_or_else(|e| panic!("cannot write {}: {e}", stamp_path.display()));
    object
}

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("cargo sets OUT_DIR"));
    let root =
        PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("cargo sets CARGO_MANIFEST_DIR"));
    let cli = env::var_os("CARGO_FEATURE_CLI").is_some();

    let mut units = Vec::new();
    let mut newest_input = modified(Path::new("build.rs"));
    for dir in SOURCE_DIRS {
        println!("cargo:rerun-if-changed={dir}");
        let sources = core_sources(dir);
        for path in sources.iter().chain(listed(dir, &["hpp", "h"]).iter()) {
            newest_input = newest_input.max(modified(path));
        }
        if !sources.is_empty() {
            units.push(write_unity(&out_dir, &root, dir, &sources));
        }
    }
    let core_units = units.len();
    if cli {
        println!("cargo:rerun-if-changed={TOOL_DIR}");
        let sources = tool_sources();
        for path in sources.iter().chain(listed(TOOL_DIR, &["hpp", "h"]).iter()) {
            newest_input = newest_input.max(modified(path));
        }
        units.push(write_unity(&out_dir, &root, TOOL_DIR, &sources));
    }
    for unit in &units {
        newest_input = newest_input.max(modified(unit));
    }

    let toolchain = toolchain();
    let toolchain: &dyn Toolchain = toolchain.as_ref();
    let objects: Vec<PathBuf> = thread::scope(|scope| {
        let workers: Vec<_> = units
            .iter()
            .map(|unit| scope.spawn(move || compile_object(toolchain, unit, newest_input)))
            .collect();
        workers
            .into_iter()
            .map(|worker| {
                worker
                    .join()
                    .unwrap_or_else(|_| panic!("C++ compilation failed"))
            })
            .collect()
    });
    let (core_objects, tool_objects) = objects.split_at(core_units);

    let core = toolchain.archive("quillmark_core", core_objects, &out_dir, true);
    if !tool_objects.is_empty() {
        let tool = toolchain.archive("quillmark_expand", tool_objects, &out_dir, false);
        link_tool(toolchain.is_msvc(), &[tool, core]);
    }
}

/// Cargo hands `rustc-link-lib` to the library target only, and the
/// proc-macro is no library that the binary links, so the binary gets both
/// archives and the C++ runtime as arguments of its own. A linker that reads
/// archives once, left to right, needs the tool's before the core it calls.
fn link_tool(msvc: bool, archives: &[PathBuf]) {
    for archive in archives {
        println!("cargo:rustc-link-arg-bins={}", archive.display());
    }
    if let Some(runtime) = cpp_runtime(msvc) {
        println!("cargo:rustc-link-arg-bins=-l{runtime}");
    }
}

/// The C++ runtime to link: `CXXSTDLIB` when set, else the target's usual
/// one, as other build tools choose it.
fn cpp_runtime(msvc: bool) -> Option<String> {
    println!("cargo:rerun-if-env-changed=CXXSTDLIB");
    if let Some(name) = env::var_os("CXXSTDLIB") {
        let name = name.to_string_lossy().into_owned();
        return if name.is_empty() { None } else { Some(name) };
    }
    if msvc {
        return None;
    }
    let target = env::var("TARGET").unwrap_or_default();
    Some(
        if target.contains("apple") || target.contains("freebsd") || target.contains("openbsd") {
            "c++"
        } else if target.contains("android") {
            "c++_shared"
        } else {
            "stdc++"
        }
        .to_string(),
    )
}
