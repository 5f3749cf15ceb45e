//! Finding the compiler, its wrapper, the archiver and the C++ runtime, as
//! other build tools read their variables, and the commands that use them.
//! Commands are never dropped, as the job runner says.

use crate::plan::Level;
use crate::text::{concat, join};
use std::fmt::Write;
use std::mem::ManuallyDrop;
use std::process::{Command, Stdio};
#[cfg(not(target_env = "msvc"))]
use {
    crate::plan::{self, Compiler},
    crate::script::{cargo, env_text, env_var, exists, fail},
    crate::text::{push_all, replace_byte, same},
};

#[cfg(not(target_env = "msvc"))]
pub const OBJECT_EXTENSION: &str = "o";
#[cfg(target_env = "msvc")]
pub const OBJECT_EXTENSION: &str = "obj";

/// The first of a variable's target forms that is set, as other build
/// tools read them, with its name in `found`; a change to any of them
/// reruns this script.
#[cfg(not(target_env = "msvc"))]
fn target_var(name: &str, target: &str, found: &mut String) -> Option<String> {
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
        *found = concat(candidates[at]);
        if let Some(value) = env_var(found) {
            return Some(value);
        }
        at += 1;
    }
    None
}

/// `CXXSTDLIB` when set, empty for no runtime at all. On MSVC hosts `cc`
/// reads it itself.
#[cfg(not(target_env = "msvc"))]
fn runtime_override() -> Option<String> {
    cargo("rerun-if-env-changed", "CXXSTDLIB");
    env_var("CXXSTDLIB")
}

impl Toolchain {
    /// Compiles `source` with the compiler itself, not its wrapper, which
    /// tells a compiler without C++20 from errors in the sources, and a
    /// missing compiler from a missing wrapper. Returns what is wrong with
    /// the compiler, as the message that names it goes on, or nothing.
    pub fn probe(&self, dir: &str, source: &str, object: &str) -> String {
        let (mut command, _) = self.compile(dir, source, object, Level::Optimised, false);
        match command.stdout(Stdio::null()).stderr(Stdio::null()).status() {
            Ok(status) if status.success() => String::new(),
            Ok(_) => concat(&["does not compile C++20 with the build's flags"]),
            Err(error) => {
                let mut why = concat(&["cannot be run: "]);
                let _ = write!(why, "{error}");
                why
            }
        }
    }
}

/// GCC, Clang or a compatible driver, with `ar`.
#[cfg(not(target_env = "msvc"))]
pub struct Toolchain {
    compiler: Compiler,
    /// The compiler and its wrapper as the messages name them, with the
    /// variable that each came from (the wrapper's only counts when there
    /// is one).
    pub name: String,
    pub wrapper_name: String,
    ar: String,
    includes: Vec<String>,
}

#[cfg(not(target_env = "msvc"))]
impl Toolchain {
    /// The compiler that `CXX` names, in its target forms; else
    /// `<target>-g++` when cross-compiling, else `c++`. `RUSTC_WRAPPER`
    /// wraps it when it is sccache or cachepot and `CXX` names no wrapper,
    /// unless `QUILLMARK_NO_RUSTC_WRAPPER` is set to anything but 0.
    /// Every compile searches `includes` for headers, in order.
    pub fn new(includes: Vec<String>) -> Toolchain {
        if same(&env_text("CARGO_CFG_TARGET_ENV"), "msvc") {
            fail(format_args!(
                "building for an MSVC target needs an MSVC host, whose build uses the `cc` crate"
            ));
        }
        let target = env_text("TARGET");
        let cross = !same(&env_text("HOST"), &target);
        cargo("rerun-if-env-changed", "RUSTC_WRAPPER");
        cargo("rerun-if-env-changed", "QUILLMARK_NO_RUSTC_WRAPPER");
        let off = env_text("QUILLMARK_NO_RUSTC_WRAPPER");
        let rustc_wrapper = if off.is_empty() || same(&off, "0") {
            env_text("RUSTC_WRAPPER")
        } else {
            String::new()
        };
        let mut variable = String::new();
        let mut origin = String::new();
        let value = match target_var("CXX", &target, &mut variable) {
            Some(value) => {
                push_all(&mut origin, &["from ", &variable]);
                value
            }
            None if cross => {
                push_all(
                    &mut origin,
                    &["the default for ", &target, "; CXX is not set"],
                );
                concat(&[&target, "-g++"])
            }
            None => {
                push_all(&mut origin, &["the default; CXX is not set"]);
                concat(&["c++"])
            }
        };
        let mut compiler = plan::read_compiler(&value, exists(&value), &rustc_wrapper);
        let name = concat(&["`", &compiler.program, "` (", &origin, ")"]);
        let wrapper_origin = if same(&compiler.wrapper, &rustc_wrapper) {
            "from RUSTC_WRAPPER"
        } else {
            &origin
        };
        let wrapper_name = concat(&["`", &compiler.wrapper, "` (", wrapper_origin, ")"]);
        let ar = match target_var("AR", &target, &mut variable) {
            Some(ar) => ar,
            None if cross => concat(&[&target, "-ar"]),
            None => concat(&["ar"]),
        };
        // The compiler variable's own arguments, then `CXXFLAGS`.
        if let Some(extra) = target_var("CXXFLAGS", &target, &mut variable) {
            crate::text::push_words(&extra, &mut compiler.args);
        }
        Toolchain {
            compiler,
            name,
            wrapper_name,
            ar,
            includes,
        }
    }

    /// The compile of `source`, a file in `dir`, into `object` at `level`,
    /// through the wrapper when `wrapped`, and its text as the script
    /// prints it: `cd "dir" &&`, then each word quoted, as
    /// `scripts/matrix.sh` reads it. The compile runs in `dir` and names
    /// its source without it, so that a compiler cache, which hashes the
    /// source's name with its preprocessed text, finds a unit of another
    /// build's `OUT_DIR` again.
    pub fn compile(
        &self,
        dir: &str,
        source: &str,
        object: &str,
        level: Level,
        wrapped: bool,
    ) -> (ManuallyDrop<Command>, String) {
        let words = plan::compile_words(
            &self.compiler,
            wrapped,
            level,
            &self.includes,
            source,
            object,
        );
        let mut command = ManuallyDrop::new(Command::new(words[0].as_str()));
        command.current_dir(dir);
        let mut text = String::new();
        let _ = write!(text, "cd {dir:?} &&");
        let mut at = 0;
        while at < words.len() {
            if at > 0 {
                command.arg(words[at].as_str());
            }
            let _ = write!(text, " {:?}", words[at].as_str());
            at += 1;
        }
        (command, text)
    }

    /// Archives `objects` as `lib<name>.a` in `out_dir` and, when `link`,
    /// has cargo link it and the C++ runtime into the proc-macro.
    pub fn archive(&self, name: &str, objects: &[String], out_dir: &str, link: bool) -> String {
        let file = join(out_dir, &concat(&["lib", name, ".a"]));
        let words = plan::archive_words(&self.compiler.args);
        // Quiet: an archiver that refuses the target is run again without it.
        let archived = words.len() > 1
            && matches!(
                self.archiver(words, &file, objects).stderr(Stdio::null()).status(),
                Ok(status) if status.success()
            );
        if !archived {
            match self.archiver(&["crs"], &file, objects).status() {
                Ok(status) if status.success() => {}
                Ok(status) => fail(format_args!("`{}` failed on {file} ({status})", self.ar)),
                Err(error) => fail(format_args!(
                    "cannot run the archiver `{}`: {error}. Point the build at one with AR.",
                    self.ar
                )),
            }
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

    /// The archiver's command: `words`, then `file`, a new archive, then
    /// `objects`.
    fn archiver(&self, words: &[&str], file: &str, objects: &[String]) -> ManuallyDrop<Command> {
        let _ = std::fs::remove_file(file);
        let mut command = ManuallyDrop::new(Command::new(self.ar.as_str()));
        let mut at = 0;
        while at < words.len() {
            command.arg(words[at]);
            at += 1;
        }
        command.arg(file);
        at = 0;
        while at < objects.len() {
            command.arg(objects[at].as_str());
            at += 1;
        }
        command
    }

    /// The C++ runtime to link, `None` for none.
    pub fn runtime(&self) -> Option<String> {
        let stdlib = runtime_override();
        #[allow(clippy::manual_map)]
        let stdlib = match &stdlib {
            Some(name) => Some(name.as_str()),
            None => None,
        };
        let name = plan::runtime(
            stdlib,
            &self.compiler.args,
            &env_text("CARGO_CFG_TARGET_VENDOR"),
            &env_text("CARGO_CFG_TARGET_OS"),
        );
        if name.is_empty() {
            None
        } else {
            Some(name)
        }
    }
}

/// MSVC, found and configured by `cc`, which also archives.
#[cfg(target_env = "msvc")]
pub struct Toolchain {
    build: cc::Build,
    compiler: cc::Tool,
    pub name: String,
    pub wrapper_name: String,
}

/// MSVC's counterparts of `plan::FLAGS`; `cc` adds its own warning and
/// runtime flags.
#[cfg(target_env = "msvc")]
const MSVC_FLAGS: &[&str] = &["/std:c++20", "/EHsc"];

#[cfg(target_env = "msvc")]
impl Toolchain {
    pub fn new(includes: Vec<String>) -> Toolchain {
        let mut build = cc::Build::new();
        for include in &includes {
            build.include(include);
        }
        build
            .cpp(true)
            .warnings(true)
            .opt_level_str("g")
            .debug(false);
        for flag in MSVC_FLAGS {
            build.flag(flag);
        }
        let compiler = build.get_compiler();
        let name = format!("`{}` (as the cc crate found it)", compiler.path().display());
        Toolchain {
            build,
            compiler,
            name,
            wrapper_name: String::new(),
        }
    }

    /// `cc` adds no optimisation flag for level "g", which leaves MSVC at
    /// its default, no optimisation: plain.
    pub fn compile(
        &self,
        dir: &str,
        source: &str,
        object: &str,
        level: Level,
        _wrapped: bool,
    ) -> (ManuallyDrop<Command>, String) {
        let mut command = ManuallyDrop::new(self.compiler.to_command());
        command.current_dir(dir);
        match level {
            Level::Optimised => {
                command.arg("/O1");
            }
            Level::Tool => {
                command.arg("/O2");
            }
            Level::Plain => {}
        }
        command.arg(concat(&["/Fo", object]));
        command.arg("-c").arg(source);
        let text = format!("cd {dir:?} && {:?}", &*command);
        (command, text)
    }

    /// Archives `objects` as `<name>.lib` in `out_dir` and, when `link`,
    /// has cargo link it into the proc-macro.
    pub fn archive(&self, name: &str, objects: &[String], out_dir: &str, link: bool) -> String {
        let mut build = self.build.clone();
        build.cargo_metadata(link);
        for object in objects {
            build.object(object);
        }
        build.compile(name);
        join(out_dir, &concat(&[name, ".lib"]))
    }
}
