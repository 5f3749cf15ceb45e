//! The previewer's binary when installed with Cargo: the tool itself is C++,
//! linked in by the build script.

use std::os::raw::{c_char, c_int};

mod c_main;

// The C++ core, which the tools' C++ calls: its package links it.
extern crate quillmark_core as _;

extern "C" {
    fn quillmark_expand_main(argc: c_int, argv: *mut *mut c_char, version: *const c_char) -> c_int;
}

fn main() {
    c_main::run(quillmark_expand_main);
}
