//! Compiles the lexer and the tools' C++ into the library that the
//! binaries link, on top of the core's. The core's build script does the
//! compiling: it hands down its own path (`DEP_QUILLMARK_BUILDER`), and
//! run with this package's variables it reads this package's
//! `sources.txt`, so that the compile driver, its wrappers, jobserver and
//! probe included, lives in one place, and the core is compiled once.

use std::env;
use std::process::{self, Command};

fn main() {
    let builder = match env::var_os("DEP_QUILLMARK_BUILDER") {
        Some(builder) => builder,
        None => {
            eprintln!("error: the quillmark-core package handed down no build script to run");
            process::exit(1)
        }
    };
    // Its output is this script's: cargo reads its instructions, and shows
    // the compilers' errors.
    match Command::new(&builder).status() {
        Ok(status) if status.success() => {}
        Ok(_) => process::exit(1),
        Err(error) => {
            eprintln!(
                "error: cannot run the core's build script {}: {error}",
                builder.to_string_lossy()
            );
            process::exit(1)
        }
    }
}
