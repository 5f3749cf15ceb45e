//! The C++ core of the `quillmark` derive, as a static library that the
//! build script compiles and links into whatever depends on this crate.
//! The C declarations of the boundary are `lib.h` beside this file; the
//! derive's adapter declares what it calls, and names this crate so that
//! the library is linked. Nothing here is Rust.
#![no_std]
