//! What the script asks of cargo and of the file system: cargo's variables
//! and instructions, the files it reads and writes, and how it stops.
//!
//! Here and below a `match` rather than `Result`'s combinators, and paths
//! passed as `&str` alone, so that no more of the standard library's
//! generics are compiled into the script.

use crate::text::concat;
use std::env;
use std::fmt::{Arguments, Write};
use std::fs;
use std::io;
use std::process;

/// Prints an instruction to cargo.
pub fn cargo(key: &str, value: &str) {
    println!("cargo:{key}={value}");
}

pub fn fail(message: Arguments) -> ! {
    eprintln!("error: {message}");
    process::exit(1)
}

/// Fails with what could not be done, in parts, and the error that says why.
pub fn fail_on(what: &[&str], error: &io::Error) -> ! {
    fail(format_args!("{}: {error}", concat(what)))
}

/// A variable's value, or `None` when it is unset or not Unicode.
#[allow(clippy::manual_ok_err)]
pub fn env_var(name: &str) -> Option<String> {
    match env::var(name) {
        Ok(value) => Some(value),
        Err(_) => None,
    }
}

/// A variable's value, empty when it is unset or not Unicode.
#[allow(clippy::manual_unwrap_or_default)]
pub fn env_text(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => String::new(),
    }
}

pub fn cargo_var(name: &str) -> String {
    match env_var(name) {
        Some(value) => value,
        None => fail(format_args!("cargo sets {name} to a Unicode path")),
    }
}

pub fn write_text(path: &str, text: &str) {
    if let Err(error) = fs::write(path, text.as_bytes()) {
        fail_on(&["cannot write ", path], &error);
    }
}

/// What `path` holds, `None` when it cannot be read as text.
#[allow(clippy::manual_ok_err)]
pub fn read_text(path: &str) -> Option<String> {
    match fs::read_to_string(path) {
        Ok(text) => Some(text),
        Err(_) => None,
    }
}

/// Whether a file or directory is at `path`.
#[allow(clippy::redundant_pattern_matching)]
pub fn exists(path: &str) -> bool {
    match fs::metadata(path) {
        Ok(_) => true,
        Err(_) => false,
    }
}

/// The size of a file, 0 when it cannot be read.
pub fn file_size(path: &str) -> u64 {
    match fs::metadata(path) {
        Ok(metadata) => metadata.len(),
        Err(_) => 0,
    }
}

/// Adds the time that `path` was last changed, when known, to `inputs`.
pub fn note_modified(path: &str, inputs: &mut String) {
    if let Ok(metadata) = fs::metadata(path) {
        if let Ok(time) = metadata.modified() {
            let _ = writeln!(inputs, "{time:?}");
        }
    }
}
