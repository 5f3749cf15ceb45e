//! Finding the compiler, its wrapper, the archiver and the C++ runtime, as
//! other build tools read their variables, and the commands that use them.

use crate::plan::{self, Compiler, Level};
use crate::text::{concat, join, replace_byte, same};
use crate::{cargo, env_text, env_var, fail};
use std::fs;
use std::mem::ManuallyDrop;
use std::process::{Command, Stdio};

#[cfg(not(target_env = "msvc"))]
pub const OBJECT_EXTENSION: &str = "o";
#[cfg(target_env = "msvc")]
pub const OBJECT_EXTENSION: &str = "obj";

/// Turns off the use of `RUSTC_WRAPPER` as the C++ compiler's wrapper.
const NO_RUSTC_WRAPPER: &str = "QUILLMARK_NO_RUSTC_WRAPPER";

/// The first of a variable's target forms that is set, and its name, as
/// other build tools read them; a change to any of them reruns this script.
#[cfg(not(target_env = "msvc"))]
fn target_var(name: &str, target: &str) -> Option<(String, String)> {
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
        let variable = concat(candidates[at]);
        if let Some(value) = env_var(&variable) {
            return Some((variable, value));
        }
        at += 1;
    }
    None
}

/// `RUSTC_WRAPPER`, unless `QUILLMARK_NO_RUSTC_WRAPPER` is set to anything
/// but 0 or nothing.
#[cfg(not(target_env = "msvc"))]
fn rustc_wrapper() -> String {
    cargo("rerun-if-env-changed", "RUSTC_WRAPPER");
    cargo("rerun-if-env-changed", NO_RUSTC_WRAPPER);
    let off = env_text(NO_RUSTC_WRAPPER);
    if !off.is_empty() && !same(&off, "0") {
        return String::new();
    }
    env_text("RUSTC_WRAPPER")
}

/// `CXXSTDLIB` when set, empty for no runtime at all.
fn runtime_override() -> Option<String> {
    cargo("rerun-if-env-changed", "CXXSTDLIB");
    env_var("CXXSTDLIB")
}

/// How a compiler that was tried answered.
pub enum Probe {
    Compiles,
    Fails,
    CannotRun(String),
}

/// GCC, Clang or a compatible driver, with `ar`.
#[cfg(not(target_env = "msvc"))]
pub struct Toolchain {
    compiler: Compiler,
    /// Where the compiler came from and where its wrapper did, as the
    /// messages say it.
    origin: String,
    wrapper_origin: String,
    ar: String,
    cxxflags: Vec<String>,
    include: String,
}

#[cfg(not(target_env = "msvc"))]
impl Toolchain {
    pub fn new(root: &str) -> Toolchain {
        if same(&env_text("CARGO_CFG_TARGET_ENV"), "msvc") {
            fail(format_args!(
                "building for an MSVC target needs an MSVC host, whose build uses the `cc` crate"
            ));
        }
        let target = env_text("TARGET");
        let cross = !same(&env_text("HOST"), &target);
        let rustc_wrapper = rustc_wrapper();
        let (compiler, origin) = match target_var("CXX", &target) {
            Some((variable, value)) => {
                let exists = fs::metadata(value.as_str()).is_ok();
                let compiler = plan::read_compiler(&value, exists, &rustc_wrapper);
                (compiler, plan::origin(&variable, ""))
            }
            None if cross => {
                let default = concat(&[&target, "-g++"]);
                let compiler = plan::read_compiler(&default, false, &rustc_wrapper);
                (compiler, plan::origin("", &target))
            }
            None => (
                plan::read_compiler("c++", false, &rustc_wrapper),
                plan::origin("", ""),
            ),
        };
        let wrapper_origin = if same(&compiler.wrapper, &rustc_wrapper) {
            concat(&["from RUSTC_WRAPPER"])
        } else {
            concat(&[&origin])
        };
        let ar = match target_var("AR", &target) {
            Some((_, ar)) => ar,
            None if cross => concat(&[&target, "-ar"]),
            None => concat(&["ar"]),
        };
        let mut cxxflags = Vec::new();
        if let Some((_, extra)) = target_var("CXXFLAGS", &target) {
            crate::text::push_words(&extra, &mut cxxflags);
        }
        Toolchain {
            compiler,
            origin,
            wrapper_origin,
            ar,
            cxxflags,
            include: join(root, "src"),
        }
    }

    /// The compiler as the messages name it: the program and where it came
    /// from.
    pub fn describe(&self) -> String {
        concat(&["`", &self.compiler.program, "` (", &self.origin, ")"])
    }

    /// The wrapper as the messages name it, empty when there is none.
    pub fn describe_wrapper(&self) -> String {
        if self.compiler.wrapper.is_empty() {
            return String::new();
        }
        concat(&[
            "`",
            &self.compiler.wrapper,
            "` (",
            &self.wrapper_origin,
            ")",
        ])
    }

    /// The compile of `source` into `object` at `level`, and its text.
    /// Commands are never dropped, as the job runner says.
    pub fn compile(
        &self,
        source: &str,
        object: &str,
        level: Level,
    ) -> (ManuallyDrop<Command>, String) {
        let words = plan::compile_words(
            &self.compiler,
            level,
            &self.cxxflags,
            &self.include,
            source,
            object,
        );
        command_of(&words)
    }

    /// Compiles `source` with the compiler itself, not its wrapper: tells
    /// a compiler without C++20 from an error in the sources, and a
    /// missing compiler from a missing wrapper.
    pub fn probe(&self, source: &str, object: &str) -> Probe {
        let unwrapped = Compiler {
            wrapper: String::new(),
            program: concat(&[&self.compiler.program]),
            args: clone_all(&self.compiler.args),
        };
        let words = plan::compile_words(
            &unwrapped,
            Level::Optimised,
            &self.cxxflags,
            &self.include,
            source,
            object,
        );
        let (mut command, _) = command_of(&words);
        let status = command.stdout(Stdio::null()).stderr(Stdio::null()).status();
        match status {
            Ok(status) if status.success() => Probe::Compiles,
            Ok(_) => Probe::Fails,
            Err(error) => {
                let mut why = String::new();
                let _ = std::fmt::Write::write_fmt(&mut why, format_args!("{error}"));
                Probe::CannotRun(why)
            }
        }
    }

    /// Archives `objects` as `lib<name>.a` in `out_dir` and, when `link`,
    /// has cargo link it and the C++ runtime into the proc-macro.
    pub fn archive(&self, name: &str, objects: &[String], out_dir: &str, link: bool) -> String {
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

    /// The C++ runtime to link, `None` for none.
    pub fn runtime(&self) -> Option<String> {
        let stdlib = runtime_override();
        let mut flags = clone_all(&self.compiler.args);
        let mut at = 0;
        while at < self.cxxflags.len() {
            flags.push(concat(&[&self.cxxflags[at]]));
            at += 1;
        }
        let stdlib = match &stdlib {
            Some(name) => Some(name.as_str()),
            None => None,
        };
        let name = plan::runtime(
            stdlib,
            &flags,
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

#[cfg(not(target_env = "msvc"))]
fn clone_all(words: &[String]) -> Vec<String> {
    let mut copy = Vec::new();
    let mut at = 0;
    while at < words.len() {
        copy.push(concat(&[&words[at]]));
        at += 1;
    }
    copy
}

/// A command of `words`, and its text as the script prints it: each word
/// quoted, as `Command`'s `Debug` does and `scripts/matrix.sh` reads it.
#[cfg(not(target_env = "msvc"))]
fn command_of(words: &[String]) -> (ManuallyDrop<Command>, String) {
    let mut command = ManuallyDrop::new(Command::new(words[0].as_str()));
    let mut text = String::new();
    let mut at = 0;
    while at < words.len() {
        if at > 0 {
            command.arg(words[at].as_str());
            text.push(' ');
        }
        let _ = std::fmt::Write::write_fmt(&mut text, format_args!("{:?}", words[at].as_str()));
        at += 1;
    }
    (command, text)
}

/// MSVC, found and configured by `cc`, which also archives.
#[cfg(target_env = "msvc")]
pub struct Toolchain {
    build: cc::Build,
    compiler: cc::Tool,
}

#[cfg(target_env = "msvc")]
impl Toolchain {
    pub fn new(root: &str) -> Toolchain {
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

    pub fn describe(&self) -> String {
        let mut text = String::new();
        let _ = std::fmt::Write::write_fmt(
            &mut text,
            format_args!(
                "`{}` (as the cc crate found it)",
                self.compiler.path().display()
            ),
        );
        text
    }

    pub fn describe_wrapper(&self) -> String {
        String::new()
    }

    /// `cc` adds no optimisation flag for level "g", which leaves MSVC at
    /// its default, no optimisation: plain.
    pub fn compile(
        &self,
        source: &str,
        object: &str,
        level: Level,
    ) -> (ManuallyDrop<Command>, String) {
        let mut command = ManuallyDrop::new(self.compiler.to_command());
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
        let mut text = String::new();
        let _ = std::fmt::Write::write_fmt(&mut text, format_args!("{:?}", &*command));
        (command, text)
    }

    pub fn probe(&self, source: &str, object: &str) -> Probe {
        let (mut command, _) = self.compile(source, object, Level::Optimised);
        match command.stdout(Stdio::null()).stderr(Stdio::null()).status() {
            Ok(status) if status.success() => Probe::Compiles,
            Ok(_) => Probe::Fails,
            Err(error) => Probe::CannotRun(error.to_string()),
        }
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

    pub fn runtime(&self) -> Option<String> {
        match runtime_override() {
            Some(name) if !name.is_empty() => Some(name),
            _ => None,
        }
    }
}

/// MSVC's counterparts of `plan::FLAGS`; `cc` adds its own warning and
/// runtime flags.
#[cfg(target_env = "msvc")]
const MSVC_FLAGS: &[&str] = &["/std:c++20", "/EHsc"];
