//! `#[derive(Display)]` implements [`core::fmt::Display`] from doc comments.
//!
//! The doc comment on a struct, or on each variant of an enum, is the
//! message that `fmt` writes. Inside it, `{field}` and `{0}` print the
//! fields, so the text a reader sees in the documentation is the text a
//! user sees at run time.
//!
//! ```
//! use quillmark::Display;
//!
//! /// {name} is {age} years old
//! #[derive(Display)]
//! struct Person {
//!     name: String,
//!     age: u32,
//! }
//!
//! let ada = Person { name: "Ada".into(), age: 36 };
//! assert_eq!(ada.to_string(), "Ada is 36 years old");
//! ```
//!
//! A struct with neither a doc comment nor `#[quillmark("...")]` is refused
//! with "missing doc comment" (see [Diagnostics](#diagnostics)). The helper
//! attributes below have to come after `#[derive(Display)]`: the compiler
//! only accepts them there.
//!
//! # Doc comments to messages
//!
//! Every line is trimmed, and consecutive `///` lines are joined with single
//! spaces, so a long message can be wrapped freely:
//!
//! ```
//! use quillmark::Display;
//!
//! /// The request took longer
//! /// than the configured limit
//! #[derive(Display)]
//! struct Timeout;
//!
//! assert_eq!(Timeout.to_string(), "The request took longer than the configured limit");
//! ```
//!
//! A block comment keeps its line breaks, blank lines included, and drops
//! the ` * ` decoration at the start of each line:
//!
//! ```
//! use quillmark::Display;
//!
//! /**
//!  * Usage: tool FILE
//!  *
//!  * FILE must exist.
//!  */
//! #[derive(Display)]
//! struct Usage;
//!
//! assert_eq!(Usage.to_string(), "Usage: tool FILE\n\nFILE must exist.");
//! ```
//!
//! A blank `///` line is refused (see [Diagnostics](#diagnostics)) unless
//! the type carries `#[ignore_extra_doc_attributes]`.
//!
//! # Fields in the message
//!
//! `{name}` prints the field `name` and `{0}`, `{1}`, … the unnamed fields
//! by position. A format spec after a colon works as in `format!`, and `{{`
//! and `}}` print a literal brace:
//!
//! ```
//! use quillmark::Display;
//!
//! /// {label:>6}: {value:.2} {{unit: {unit:?}}}
//! #[derive(Display)]
//! struct Gauge {
//!     label: &'static str,
//!     value: f64,
//!     unit: &'static str,
//! }
//!
//! /// {1} of {0}
//! #[derive(Display)]
//! struct Page(u32, u32);
//!
//! let gauge = Gauge { label: "temp", value: 21.456, unit: "C" };
//! assert_eq!(gauge.to_string(), "  temp: 21.46 {unit: \"C\"}");
//! assert_eq!(Page(12, 3).to_string(), "3 of 12");
//! ```
//!
//! A literal `{` is written `{{` and a literal `}` is written `}}`, as in
//! `format!`; a single `}` that closes nothing is refused by the compiler.
//!
//! A number reads the unnamed field at its value, as in `format!`, so
//! `{01}` is `{1}`. A field whose name is a keyword, such as `r#type`, is
//! printed with `{r#type}` or `{type}`; names are Rust identifiers, so
//! fields outside ASCII are printed too:
//!
//! ```
//! use quillmark::Display;
//!
//! /// unexpected {r#type} token, {type:?} again
//! #[derive(Display)]
//! struct Unexpected {
//!     r#type: &'static str,
//! }
//!
//! /// Größe {größe}
//! #[derive(Display)]
//! struct Size {
//!     größe: u8,
//! }
//!
//! let unexpected = Unexpected { r#type: "keyword" };
//! assert_eq!(unexpected.to_string(), "unexpected keyword token, \"keyword\" again");
//! assert_eq!(Size { größe: 3 }.to_string(), "Größe 3");
//! ```
//!
//! A position that the fields do not have and a keyword that names no field
//! are refused at the message (see [Diagnostics](#diagnostics)); another
//! name that is not a field is reported by the compiler at the message.
//! A bare `{}` (or `{:?}`) anywhere in a message leaves the whole message
//! as written, with no arguments, so the compiler rejects the positional
//! placeholder; write `{{}}` for literal braces.
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! /// {0} and {}
//! #[derive(Display)]
//! struct Pair(u8, u8);
//! ```
//!
//! # Overriding the doc comment
//!
//! `#[quillmark("...")]` on the type or on a variant replaces its doc
//! comment as the message, so the documentation can say something else.
//! The same field shorthand applies:
//!
//! ```
//! use quillmark::Display;
//!
//! /// Raised when the configuration file cannot be parsed.
//! ///
//! /// The blank line above is fine: with an override, the doc comment is
//! /// not read at all.
//! #[derive(Display)]
//! #[quillmark("bad config at line {line}")]
//! struct ConfigError {
//!     line: usize,
//! }
//!
//! assert_eq!(ConfigError { line: 7 }.to_string(), "bad config at line 7");
//! ```
//!
//! # Enums
//!
//! Each variant has its own message, and every variant needs one.
//!
//! ```
//! use quillmark::Display;
//!
//! #[derive(Display)]
//! enum Fetch {
//!     /// connection refused by {host}:{port}
//!     Refused { host: String, port: u16 },
//!     /// HTTP status {0}
//!     Status(u16),
//!     #[quillmark("timed out")]
//!     Timeout,
//! }
//!
//! let refused = Fetch::Refused { host: "example.org".into(), port: 443 };
//! assert_eq!(refused.to_string(), "connection refused by example.org:443");
//! assert_eq!(Fetch::Status(503).to_string(), "HTTP status 503");
//! assert_eq!(Fetch::Timeout.to_string(), "timed out");
//! ```
//!
//! The enum's own doc comment is not part of the message, unless the enum
//! carries `#[prefix_enum_doc_attributes]`: then every message starts with
//! the enum's message and `": "`.
//!
//! ```
//! use quillmark::Display;
//!
//! /// Storage error
//! #[derive(Display)]
//! #[prefix_enum_doc_attributes]
//! enum StorageError {
//!     /// disk {0} is full
//!     DiskFull(&'static str),
//!     /// permission denied
//!     Denied,
//! }
//!
//! assert_eq!(StorageError::DiskFull("sda1").to_string(), "Storage error: disk sda1 is full");
//! assert_eq!(StorageError::Denied.to_string(), "Storage error: permission denied");
//! ```
//!
//! An enum without variants gets an implementation that cannot be reached.
//!
//! # Inside `macro_rules!`
//!
//! A macro may take the message from its caller and declare the fields
//! itself, or the other way round:
//!
//! ```
//! macro_rules! simple_error {
//!     ($name:ident, $msg:literal) => {
//!         #[doc = $msg]
//!         #[derive(Debug, quillmark::Display)]
//!         pub struct $name(pub String);
//!     };
//! }
//!
//! simple_error!(NotFound, "resource not found: {0}");
//!
//! assert_eq!(NotFound("a.txt".into()).to_string(), "resource not found: a.txt");
//! ```
//!
//! # Doc attributes that need an override
//!
//! The message is read from `#[doc = "..."]` attributes, the form that doc
//! comments take. Any other `doc` attribute among them makes the derive fail
//! with `not implemented`, shown by the compiler as
//!
//! ```text
//! error: proc-macro derive panicked
//!   |
//!   | #[derive(Display)]
//!   |          ^^^^^^^
//!   |
//!   = help: message: not implemented
//! ```
//!
//! That happens with `#[doc(hidden)]`, with `#[doc(cfg(...))]` and with
//! `#[doc = include_str!("...")]` (whose value reaches the derive before the
//! compiler has read the file), on the type or on a variant, before or after
//! its doc comment. Written as `#[cfg_attr(docsrs, doc(cfg(...)))]`, the
//! attribute is only there in a documentation build run with
//! `RUSTDOCFLAGS="--cfg docsrs"`, so only that build fails: `cargo build`
//! and `cargo test` pass and the fault shows up when the documentation is
//! published.
//!
//! The way round is `#[quillmark("...")]` on the same type or variant: with
//! an override the doc attributes are not read at all, so they are free to
//! be anything.
//!
//! ```
//! use quillmark::Display;
//!
//! #[derive(Display)]
//! #[quillmark("internal error")]
//! #[doc(hidden)]
//! pub struct Internal;
//!
//! /// A type documented from a file
//! #[derive(Display)]
//! #[quillmark("see the manual")]
//! #[doc = include_str!("../README.md")]
//! pub struct Manual;
//!
//! /// Only with the `cloud` feature
//! #[derive(Display)]
//! #[quillmark("cloud storage unavailable")]
//! #[cfg_attr(docsrs, doc(cfg(feature = "cloud")))]
//! pub struct CloudUnavailable;
//!
//! #[derive(Display)]
//! pub enum Failure {
//!     /// disk full
//!     DiskFull,
//!     #[doc(hidden)]
//!     #[quillmark("unexpected state {0}")]
//!     Unexpected(u8),
//! }
//!
//! assert_eq!(Internal.to_string(), "internal error");
//! assert_eq!(Manual.to_string(), "see the manual");
//! assert_eq!(CloudUnavailable.to_string(), "cloud storage unavailable");
//! assert_eq!(Failure::Unexpected(7).to_string(), "unexpected state 7");
//! ```
//!
//! # Implementing `std::error::Error`
//!
//! The derive implements `Display` only. An error type implements
//! `std::error::Error` by hand, which needs no code when the default
//! `source` (none) fits, and `Debug` as usual:
//!
//! ```
//! use quillmark::Display;
//!
//! #[derive(Debug, Display)]
//! pub enum ConfigError {
//!     /// missing key {0:?}
//!     MissingKey(String),
//!     /// line {line}: expected a value
//!     NoValue { line: usize },
//! }
//!
//! impl std::error::Error for ConfigError {}
//!
//! let error: Box<dyn std::error::Error> = Box::new(ConfigError::NoValue { line: 3 });
//! assert_eq!(error.to_string(), "line 3: expected a value");
//! ```
//!
//! Write `source` in that `impl` when a variant wraps another error.
//!
//! # Longer documentation: `#[ignore_extra_doc_attributes]`
//!
//! With `#[ignore_extra_doc_attributes]` on the type, the message ends at
//! the first blank `///` line, and the paragraphs after it are documentation
//! only. On an enum it applies to every variant (and to the enum's own
//! message when that is a prefix); on a variant it has no effect.
//!
//! ```
//! use quillmark::Display;
//!
//! /// Lost the connection to the server
//! ///
//! /// This happens when the server restarts; the client reconnects on its
//! /// own, so callers can usually retry.
//! #[derive(Display)]
//! #[ignore_extra_doc_attributes]
//! struct Disconnected;
//!
//! assert_eq!(Disconnected.to_string(), "Lost the connection to the server");
//! ```
//!
//! # Generics
//!
//! A type parameter without any trait bound is required to implement
//! `Display` in the generated implementation, so the bound need not be
//! written. A parameter that has a bound of its own, of any trait, is left
//! as written:
//!
//! ```
//! use core::fmt::Debug;
//! use quillmark::Display;
//!
//! /// [{0}]
//! #[derive(Display)]
//! struct Bracketed<T>(T);
//!
//! /// debug view: {0:?}
//! #[derive(Display)]
//! struct Debugged<T: Debug>(T);
//!
//! assert_eq!(Bracketed(42).to_string(), "[42]");
//! assert_eq!(Debugged(vec![1, 2]).to_string(), "debug view: [1, 2]");
//! ```
//!
//! # `no_std`
//!
//! The generated code names only `core` and the `write!` macro in scope, so
//! the derive works in `#![no_std]` crates, with or without `alloc`:
//!
//! ```
//! #![no_std]
//! # extern crate std;
//! use core::fmt::Write;
//! use quillmark::Display;
//!
//! /// sensor {id} reads {value}
//! #[derive(Display)]
//! struct Reading {
//!     id: u8,
//!     value: i16,
//! }
//!
//! // A fixed buffer, as firmware without an allocator would use.
//! struct Buffer {
//!     bytes: [u8; 32],
//!     len: usize,
//! }
//!
//! impl Write for Buffer {
//!     fn write_str(&mut self, s: &str) -> core::fmt::Result {
//!         let end = self.len + s.len();
//!         self.bytes.get_mut(self.len..end).ok_or(core::fmt::Error)?.copy_from_slice(s.as_bytes());
//!         self.len = end;
//!         Ok(())
//!     }
//! }
//!
//! # fn main() {
//! let mut buffer = Buffer { bytes: [0; 32], len: 0 };
//! write!(buffer, "{}", Reading { id: 3, value: -40 }).unwrap();
//! assert_eq!(&buffer.bytes[..buffer.len], b"sensor 3 reads -40");
//! # }
//! ```
//!
//! # Diagnostics
//!
//! Errors are reported at the offending code:
//!
//! - `Unions are not supported`, at the union.
//! - `missing doc comment`, at a struct without a message.
//! - `Missing doc comments`, at the enum, when none of its variants has a
//!   message.
//! - `missing doc comment`, at each variant without a message, when others
//!   have one.
//! - ``unknown format trait `q` ``, at the doc comment or override of a
//!   message whose placeholder names a format trait other than ``, `?`,
//!   `x?`, `X?`, `x`, `X`, `o`, `b`, `e`, `E` and `p` (`{value:q}`). The
//!   compiler's other objections to a message's format string reach you as
//!   its own errors.
//! - `` `Pair` has no field 3: its 2 fields are at positions 0 and 1 ``, at
//!   the message, for a position that the item (or variant) lacks; with
//!   named fields or none, the message says that there are no unnamed
//!   fields, or no fields.
//! - `` `type` is a keyword; a field of that name is written `{r#type}` ``, at
//!   the message, for a keyword that names no field.
//! - ``a message cannot print the value it describes, as `{self}` would``,
//!   at the message, for `{self}` and `{Self}`; `{super}` and `{crate}` are
//!   keywords that cannot name a field.
//! - ``a message reads fields by name: write `{host}` ``, at the message,
//!   for a field read through `self`, as in `{self.host}`.
//!
//! Each error stands alone: the derive still implements `Display` for the
//! item, so the compiler reports nothing more where the item is printed,
//! and it goes on to report the crate's other errors in the same build. An
//! enum gets one error for each variant at fault, for that variant's first
//! mistake, in the order the variants are declared; a mistake in the
//! enum's prefix comes first, once. Its other variants are implemented as
//! usual, so the compiler's own errors in their messages come too, after
//! the derive's.
//!
//! A malformed attribute makes the derive fail with one of these messages,
//! which the compiler shows as the help of "proc-macro derive panicked":
//!
//! - `#[quillmark("foo")] must contain string arguments: ...`, followed by
//!   what is wrong, when the override is not exactly one string literal in
//!   parentheses.
//! - `not implemented`, for a doc attribute that is not `doc = "string"`,
//!   such as `#[doc(hidden)]` or `#[doc = include_str!("...")]` (see
//!   [Doc attributes that need an override](#doc-attributes-that-need-an-override)).
//! - `Paragraph breaks in multi-line doc comments are disabled by default by
//!   quillmark. Please consider using block doc comments (/** */) or adding
//!   the #[ignore_extra_doc_attributes] attribute to your type next to the
//!   derive`, for a blank `///` line in a message.
//! - `Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please
//!   remove the attribute or add a doc comment to the enum itself.`, when the
//!   enum asks for a prefix but has no message of its own.
//!
//! Each of these fails to compile:
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // Unions are not supported
//! /// bits
//! #[derive(Display)]
//! union Bits {
//!     int: u32,
//!     float: f32,
//! }
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // missing doc comment
//! #[derive(Display)]
//! struct Timeout;
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // `Pair` has no field 2: its 2 fields are at positions 0 and 1
//! /// {0} and {2}
//! #[derive(Display)]
//! struct Pair(u8, u8);
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // `type` is a keyword; a field of that name is written `{r#type}`
//! /// kind {type}
//! #[derive(Display)]
//! struct Kind {
//!     kind: u8,
//! }
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // a message cannot print the value it describes, as `{self}` would
//! /// value {self}
//! #[derive(Display)]
//! struct Recursive;
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // Missing doc comments
//! #[derive(Display)]
//! enum Undocumented {
//!     First,
//!     Second,
//! }
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // missing doc comment (on `Second`, and again on `Fourth`)
//! #[derive(Display)]
//! enum HalfDocumented {
//!     /// first
//!     First,
//!     Second,
//!     /// third
//!     Third,
//!     Fourth,
//! }
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // unknown format trait `q`
//! /// reading {value:q}
//! #[derive(Display)]
//! struct Reading {
//!     value: u8,
//! }
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // #[quillmark("foo")] must contain string arguments: expected a string literal
//! #[derive(Display)]
//! #[quillmark(42)]
//! struct NotAString;
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // not implemented
//! #[derive(Display)]
//! #[doc(hidden)]
//! /// hidden
//! struct Hidden;
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // Paragraph breaks in multi-line doc comments are disabled by default ...
//! /// First paragraph.
//! ///
//! /// Second paragraph.
//! #[derive(Display)]
//! struct TwoParagraphs;
//! ```
//!
//! ```compile_fail
//! use quillmark::Display;
//!
//! // Missing doc comment on enum with #[prefix_enum_doc_attributes]. ...
//! #[derive(Display)]
//! #[prefix_enum_doc_attributes]
//! enum NoPrefix {
//!     /// variant
//!     Variant,
//! }
//! ```
//!
//! # How it works
//!
//! The derive is a C++20 core, compiled by the build script, behind a thin
//! adapter that converts the compiler's tokens. It has no dependencies at
//! run time, and the code it generates has none beyond `core`.

// The work happens in a C++ core behind a C boundary; this file only
// registers the derive with the compiler and converts tokens both ways.
//
// Users build this crate unoptimised, so every generic helper, iterator
// adapter and `?` in the per-token loops below is a real call at run time.
// The loops are written with plain indices, built-in slice indexing and
// early returns for that reason, and each check is an integer compare.

extern crate proc_macro;
// The C++ core, which its package's build script compiles and links here.
extern crate quillmark_core as _;

use std::fmt::Write as _;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

const KIND_IDENT: u8 = 0;
const KIND_PUNCT: u8 = 1;
const KIND_LITERAL: u8 = 2;
const KIND_GROUP: u8 = 3;
const KIND_COPY: u8 = 4;
// A record's flag, by its kind (the core's `Spacing`, `Delimiter` and
// `kRawIdent`, core/src/syntax/tokens.hpp); a literal's is always NO_FLAG.
const NO_FLAG: u8 = 0;
const SPACING_ALONE: u8 = 0;
const SPACING_JOINT: u8 = 1;
const RAW_IDENT: u8 = 1;
const DELIMITER_PARENTHESIS: u8 = 0;
const DELIMITER_BRACE: u8 = 1;
const DELIMITER_BRACKET: u8 = 2;
const DELIMITER_NONE: u8 = 3;
// The largest flag that a leaf record may carry.
const LEAF_FLAG_MAX: u8 = 1;
const _: () = assert!(SPACING_JOINT <= LEAF_FLAG_MAX && RAW_IDENT <= LEAF_FLAG_MAX);
const CALL_SITE: u32 = 0xFFFF_FFFF;
const MIXED_SITE: u32 = 0xFFFF_FFFE;
/// `MIXED_SITE_AT | k`: the mixed site's resolution at input tree k's place.
const MIXED_SITE_AT: u32 = 0x8000_0000;
const NOT_A_GROUP: usize = usize::MAX;

/// One token, flattened in pre-order; the layout of the core's own token.
#[repr(C)]
#[derive(Clone, Copy)]
struct Record {
    kind: u8,
    flag: u8,
    text_begin: u32,
    text_len: u32,
    span: u32,
    end: u32,
}

#[repr(C)]
struct Output {
    tokens: *const Record,
    len: usize,
    text: *const u8,
    text_len: usize,
    abort_message: *const u8,
    abort_len: usize,
}

// The core asserts the same sizes for `QmRecord` and `QmOutput` (core/src/lib.cpp).
const _: () = assert!(std::mem::size_of::<Record>() == 20);
const _: () = assert!(std::mem::align_of::<Record>() == 4);
const _: () = assert!(std::mem::size_of::<Output>() == 6 * std::mem::size_of::<usize>());

extern "C" {
    fn qm_derive(
        tokens: *const Record,
        len: usize,
        text: *const u8,
        text_len: usize,
    ) -> *mut Output;
    fn qm_output_free(output: *mut Output);
}

/// Implements `core::fmt::Display` from the type's doc comments.
///
/// The doc comment of a struct, or of each variant of an enum, is the
/// message. `{field}` prints a named field and `{0}`, `{1}`, … the unnamed
/// ones, with any format spec after a colon (`{field:?}`, `{0:>8}`); `{{`
/// and `}}` print literal braces.
///
/// ```
/// use quillmark::Display;
///
/// #[derive(Debug, Display)]
/// pub enum FetchError {
///     /// no route to {host}:{port}
///     NoRoute { host: String, port: u16 },
///     /// server answered {0}
///     Status(u16),
/// }
///
/// impl std::error::Error for FetchError {}
///
/// let error = FetchError::NoRoute { host: "example.org".into(), port: 443 };
/// assert_eq!(error.to_string(), "no route to example.org:443");
/// assert_eq!(FetchError::Status(503).to_string(), "server answered 503");
/// ```
///
/// Helper attributes, written after the derive:
///
/// - `#[quillmark("...")]` on the type or a variant: this message in place of
///   the doc comment (needed beside `#[doc(hidden)]`, `#[doc(cfg(...))]` and
///   `#[doc = include_str!(...)]`);
/// - `#[prefix_enum_doc_attributes]` on an enum: every message starts with
///   the enum's own doc message and `": "`;
/// - `#[ignore_extra_doc_attributes]` on the type: the message ends at the
///   first blank doc line.
///
/// The [crate documentation](crate) covers each of them and every diagnostic.
#[proc_macro_derive(
    Display,
    attributes(ignore_extra_doc_attributes, prefix_enum_doc_attributes, quillmark)
)]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let input = Flattened::new(input);
    // SAFETY: the pointers and lengths describe live vectors owned by
    // `input`; the core copies what it keeps and never writes through them.
    let output = unsafe {
        qm_derive(
            input.records.as_ptr(),
            input.records.len(),
            input.text.as_ptr(),
            input.text.len(),
        )
    };
    let result = OwnedOutput(output).rebuild(&input.trees);
    match result {
        Ok(stream) => stream,
        Err(message) => panic!("{}", message),
    }
}

/// The input as the core reads it, plus every original tree, so that a
/// record's index can be turned back into its span or into the token itself.
struct Flattened {
    records: Vec<Record>,
    text: String,
    trees: Vec<TokenTree>,
}

/// An input level left for one of its groups: the trees still to read
/// after the group, the level's own group record, and whether it lies
/// inside brackets.
struct InputLevel {
    rest: proc_macro::token_stream::IntoIter,
    group: usize,
    in_brackets: bool,
}

impl Flattened {
    fn new(input: TokenStream) -> Self {
        let mut records: Vec<Record> = Vec::new();
        let mut text = String::new();
        let mut trees: Vec<TokenTree> = Vec::new();
        // An explicit stack rather than recursion: nesting depth is the
        // user's to choose, and the compiler's thread stack is not ours.
        let mut outer: Vec<InputLevel> = Vec::new();
        let mut rest = input.into_iter();
        // Each level says how many trees it holds: room for them is made
        // once per level rather than by doubling as they arrive.
        let mut room = rest.size_hint().0;
        let mut group = NOT_A_GROUP;
        // The core reads the text of literals only in attributes, so
        // elsewhere it is left out, which spares a conversion per literal.
        let mut in_brackets = false;
        loop {
            if room != 0 {
                records.reserve(room);
                trees.reserve(room);
                room = 0;
            }
            let tree = match rest.next() {
                Some(tree) => tree,
                None => match outer.pop() {
                    Some(level) => {
                        records[group].end = records.len() as u32;
                        rest = level.rest;
                        group = level.group;
                        in_brackets = level.in_brackets;
                        continue;
                    }
                    None => break,
                },
            };
            let index = records.len();
            let text_begin = text.len();
            let kind;
            let flag;
            match &tree {
                TokenTree::Ident(ident) => {
                    kind = KIND_IDENT;
                    flag = append_ident(ident, &mut text);
                }
                TokenTree::Punct(punct) => {
                    kind = KIND_PUNCT;
                    flag = append_punct(punct, &mut text);
                }
                TokenTree::Literal(literal) => {
                    kind = KIND_LITERAL;
                    flag = NO_FLAG;
                    if in_brackets {
                        // Writing to a String cannot fail.
                        let _ = write!(text, "{}", literal);
                    }
                }
                TokenTree::Group(inner) => {
                    kind = KIND_GROUP;
                    flag = delimiter_flag(inner.delimiter());
                    let inner = inner.stream().into_iter();
                    room = inner.size_hint().0;
                    let parent = InputLevel {
                        rest: std::mem::replace(&mut rest, inner),
                        group,
                        in_brackets,
                    };
                    outer.push(parent);
                    group = index;
                    in_brackets = in_brackets || flag == DELIMITER_BRACKET;
                }
            }
            // Lengths are checked once, after the loop: until then a
            // truncated value is never read.
            records.push(Record {
                kind,
                flag,
                text_begin: text_begin as u32,
                text_len: (text.len() - text_begin) as u32,
                span: index as u32,
                end: (index + 1) as u32,
            });
            trees.push(tree);
        }
        to_u32(text.len().max(records.len()));
        Flattened {
            records,
            text,
            trees,
        }
    }
}

fn to_u32(n: usize) -> u32 {
    u32::try_from(n).expect("quillmark: input too large")
}

// The per-token helpers are forced inline: an unoptimised build would make
// each of them one more call per token.

/// Appends an identifier's text; its flag.
#[inline(always)]
fn append_ident(ident: &Ident, text: &mut String) -> u8 {
    let text_begin = text.len();
    // Writing to a String cannot fail.
    let _ = write!(text, "{}", ident);
    let bytes = text.as_bytes();
    if bytes.len() >= text_begin + 2 && bytes[text_begin] == b'r' && bytes[text_begin + 1] == b'#' {
        RAW_IDENT
    } else {
        NO_FLAG
    }
}

/// Appends a punctuation's character; its flag.
#[inline(always)]
fn append_punct(punct: &Punct, text: &mut String) -> u8 {
    text.push(punct.as_char());
    if let Spacing::Joint = punct.spacing() {
        SPACING_JOINT
    } else {
        SPACING_ALONE
    }
}

fn delimiter_flag(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => DELIMITER_PARENTHESIS,
        Delimiter::Brace => DELIMITER_BRACE,
        Delimiter::Bracket => DELIMITER_BRACKET,
        Delimiter::None => DELIMITER_NONE,
    }
}

struct OwnedOutput(*mut Output);

impl Drop for OwnedOutput {
    fn drop(&mut self) {
        // SAFETY: the pointer came from qm_derive and is released once.
        unsafe { qm_output_free(self.0) }
    }
}

impl OwnedOutput {
    /// The output tokens, or the message to panic with: an abort of the
    /// derive, or an internal error when the records are inconsistent.
    fn rebuild(&self, trees: &[TokenTree]) -> Result<TokenStream, String> {
        // SAFETY: qm_derive never returns null; the arrays it points to live
        // until qm_output_free, which runs after this borrow ends.
        let out = unsafe { &*self.0 };
        if !out.abort_message.is_null() {
            let bytes = unsafe { std::slice::from_raw_parts(out.abort_message, out.abort_len) };
            return Err(String::from_utf8_lossy(bytes).into_owned());
        }
        let records: &[Record] = if out.len == 0 {
            &[]
        } else {
            unsafe { std::slice::from_raw_parts(out.tokens, out.len) }
        };
        let text: &[u8] = if out.text_len == 0 {
            &[]
        } else {
            unsafe { std::slice::from_raw_parts(out.text, out.text_len) }
        };
        // One check of the whole text; each record then needs only its
        // range and the character boundaries at both ends.
        let built = match std::str::from_utf8(text) {
            Ok(text) => build_stream(records, text, trees),
            Err(_) => Err("text is not UTF-8".to_string()),
        };
        match built {
            Ok(stream) => Ok(stream),
            Err(what) => Err(format!("internal error in quillmark: {}", what)),
        }
    }
}

/// An output level left for one of its groups, or the one being read: its
/// group record, where its records end, and how many children and child
/// groups it has.
struct OutputLevel {
    group: usize,
    end: usize,
    children: usize,
    groups: usize,
}

/// Rebuilds the tree of records. One pass in pre-order checks every
/// extent, and a group's stream is made when its subtree ends, when every
/// child group of it is made: no tree waits in a list on the way, and
/// each level's stream knows its length up front.
fn build_stream(
    records: &[Record],
    text: &str,
    trees: &[TokenTree],
) -> Result<TokenStream, String> {
    let leaves = Leaves {
        text,
        trees,
        call_site: Span::call_site(),
        mixed_site: Span::mixed_site(),
    };
    // Groups made and not yet taken by their parent, in order: a level's
    // child groups are the last ones when the level is read.
    let mut made: Vec<Option<Group>> = Vec::new();
    let mut outer: Vec<OutputLevel> = Vec::new();
    let mut level = OutputLevel {
        group: NOT_A_GROUP,
        end: records.len(),
        children: 0,
        groups: 0,
    };
    let mut i = 0;
    loop {
        if i == level.end {
            let mut error = None;
            let stream = level_stream(records, &leaves, &level, &mut made, &mut error);
            if let Some(what) = error {
                return Err(what);
            }
            if level.group == NOT_A_GROUP {
                return Ok(stream);
            }
            let record = &records[level.group];
            let delimiter = match record.flag {
                DELIMITER_PARENTHESIS => Delimiter::Parenthesis,
                DELIMITER_BRACE => Delimiter::Brace,
                DELIMITER_BRACKET => Delimiter::Bracket,
                DELIMITER_NONE => Delimiter::None,
                _ => return Err(numbered("record ", level.group, " has a bad delimiter")),
            };
            let span = match leaves.span_of(record.span) {
                Some(span) => span,
                None => return Err(bad_span(record.span)),
            };
            let mut group = Group::new(delimiter, stream);
            group.set_span(span);
            made.push(Some(group));
            level = match outer.pop() {
                Some(parent) => parent,
                None => return Err("unbalanced groups".to_string()),
            };
            continue;
        }
        let record = &records[i];
        let next = record.end as usize;
        level.children += 1;
        if record.kind != KIND_GROUP {
            if next != i + 1 {
                return Err(inconsistent_extent(i));
            }
            i = next;
            continue;
        }
        if next <= i || next > level.end {
            return Err(inconsistent_extent(i));
        }
        level.groups += 1;
        outer.push(level);
        level = OutputLevel {
            group: i,
            end: next,
            children: 0,
            groups: 0,
        };
        i += 1;
    }
}

/// The stream of a level whose extents are all checked: its trees made
/// from their records, its child groups, the last ones in `made`, taken
/// from there. The first fault ends it and is left in `error`.
#[inline(always)]
fn level_stream(
    records: &[Record],
    leaves: &Leaves,
    level: &OutputLevel,
    made: &mut Vec<Option<Group>>,
    error: &mut Option<String>,
) -> TokenStream {
    let first = if level.group == NOT_A_GROUP {
        0
    } else {
        level.group + 1
    };
    let base = made.len() - level.groups;
    let stream: TokenStream = LevelTrees {
        records,
        leaves,
        next: first,
        end: level.end,
        left: level.children,
        made,
        next_made: base,
        error,
    }
    .collect();
    if level.groups != 0 {
        made.truncate(base);
    }
    stream
}

/// The trees of one level, made as its stream takes them: leaves from
/// their records, copies from the input, groups from those already made.
/// The first fault ends the level and is left in `error`.
struct LevelTrees<'a, 'b> {
    records: &'a [Record],
    leaves: &'b Leaves<'a>,
    next: usize,
    end: usize,
    left: usize,
    made: &'b mut Vec<Option<Group>>,
    next_made: usize,
    error: &'b mut Option<String>,
}

impl Iterator for LevelTrees<'_, '_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        if self.next == self.end {
            return None;
        }
        let record = &self.records[self.next];
        // build_stream has checked every extent before any level is read.
        self.next = record.end as usize;
        self.left -= 1;
        if record.kind == KIND_GROUP {
            let group = self.made[self.next_made].take();
            self.next_made += 1;
            return match group {
                Some(group) => Some(TokenTree::Group(group)),
                None => self.fail("unbalanced groups".to_string()),
            };
        }
        if record.kind == KIND_COPY {
            let trees = self.leaves.trees;
            if record.span as usize >= trees.len() {
                return self.fail(numbered(
                    "copy of token ",
                    record.span as usize,
                    " out of range",
                ));
            }
            return Some(trees[record.span as usize].clone());
        }
        self.new_leaf(record)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.left, Some(self.left))
    }
}

impl LevelTrees<'_, '_> {
    fn fail(&mut self, what: String) -> Option<TokenTree> {
        *self.error = Some(what);
        self.next = self.end;
        self.left = 0;
        None
    }

    /// A new leaf from its record. The text range is checked first, then
    /// the span, the flag and what the kind asks of the text.
    fn new_leaf(&mut self, record: &Record) -> Option<TokenTree> {
        let leaves = self.leaves;
        let bytes = leaves.text.as_bytes();
        let begin = record.text_begin as usize;
        let len = record.text_len as usize;
        if begin > bytes.len() || len > bytes.len() - begin {
            return self.fail("text out of range".to_string());
        }
        // Most new tokens carry the call site.
        let span = if record.span == CALL_SITE {
            leaves.call_site
        } else {
            match leaves.span_of(record.span) {
                Some(span) => span,
                None => return self.fail(bad_span(record.span)),
            }
        };
        if record.flag > LEAF_FLAG_MAX {
            return self.fail(numbered(
                "record flag ",
                record.flag as usize,
                " out of range",
            ));
        }
        if record.kind == KIND_PUNCT {
            // One ASCII byte is a whole character: no slice of the text is
            // needed unless the record is bad.
            let c = if len == 1 { bytes[begin] } else { 0 };
            if !IS_PUNCT[c as usize] {
                return match leaves.text_of(begin, len) {
                    Some(text) => self.fail(quoted("invalid punctuation ", text)),
                    None => self.fail("text out of range".to_string()),
                };
            }
            let spacing = if record.flag == SPACING_JOINT {
                Spacing::Joint
            } else {
                Spacing::Alone
            };
            let mut punct = Punct::new(c as char, spacing);
            punct.set_span(span);
            return Some(TokenTree::Punct(punct));
        }
        let text = match leaves.text_of(begin, len) {
            Some(text) => text,
            None => return self.fail("text out of range".to_string()),
        };
        if record.kind == KIND_IDENT {
            // `Ident::new` checks the name itself and panics with it; a
            // check here would cost every identifier in unoptimised builds.
            if record.flag != RAW_IDENT {
                return Some(TokenTree::Ident(Ident::new(text, span)));
            }
            return self.new_raw_ident(text, begin, span);
        }
        if record.kind == KIND_LITERAL {
            return self.new_literal(text, span);
        }
        self.fail(numbered("unknown record kind ", record.kind as usize, ""))
    }

    // The rarer leaves are made apart, so that the common ones, plain
    // identifiers and punctuation, need no call of their own.

    /// A raw identifier from its record's text, `r#` and the name, which
    /// starts at `begin` in the text.
    fn new_raw_ident(&mut self, text: &str, begin: usize, span: Span) -> Option<TokenTree> {
        let name = match text.as_bytes() {
            [b'r', b'#', ..] => self.leaves.text_of(begin + 2, text.len() - 2),
            _ => None,
        };
        match name {
            Some(name) => Some(TokenTree::Ident(Ident::new_raw(name, span))),
            None => self.fail("raw identifier without r#".to_string()),
        }
    }

    /// A literal from its record's text, as the lexer would read it.
    fn new_literal(&mut self, text: &str, span: Span) -> Option<TokenTree> {
        match text.parse::<Literal>() {
            Ok(mut literal) => {
                literal.set_span(span);
                Some(TokenTree::Literal(literal))
            }
            Err(_) => self.fail(quoted("invalid literal ", text)),
        }
    }
}

/// What new leaves are made from besides their records.
struct Leaves<'a> {
    // Checked as UTF-8 as a whole.
    text: &'a str,
    trees: &'a [TokenTree],
    call_site: Span,
    mixed_site: Span,
}

const PUNCT_CHARS: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";
// The same set as a table over every byte: one lookup per token.
const IS_PUNCT: [bool; 256] = table_of(PUNCT_CHARS);

const fn table_of(chars: &[u8]) -> [bool; 256] {
    let mut table = [false; 256];
    let mut i = 0;
    while i < chars.len() {
        table[chars[i] as usize] = true;
        i += 1;
    }
    table
}

impl<'a> Leaves<'a> {
    fn span_of(&self, handle: u32) -> Option<Span> {
        if handle == CALL_SITE {
            Some(self.call_site)
        } else if handle == MIXED_SITE {
            Some(self.mixed_site)
        } else if (handle as usize) < self.trees.len() {
            Some(self.trees[handle as usize].span())
        } else if handle & MIXED_SITE_AT != 0 {
            let at = (handle & !MIXED_SITE_AT) as usize;
            let tree = self.trees.get(at)?;
            Some(self.mixed_site.located_at(tree.span()))
        } else {
            None
        }
    }

    /// The text of `len` bytes at `begin`, a range that the caller has
    /// checked to lie in the text; none if it splits a character.
    fn text_of(&self, begin: usize, len: usize) -> Option<&'a str> {
        let bytes = self.text.as_bytes();
        let end = begin + len;
        // A byte of the form 0b10xx_xxxx continues a character.
        if (begin < bytes.len() && (bytes[begin] as i8) < -0x40)
            || (end < bytes.len() && (bytes[end] as i8) < -0x40)
        {
            return None;
        }
        // SAFETY: `begin <= end <= bytes.len()` (the caller's check), the
        // whole text is UTF-8 and both ends of the range are character
        // boundaries, so the range is in bounds and is UTF-8 itself.
        Some(unsafe { std::str::from_utf8_unchecked(bytes.get_unchecked(begin..end)) })
    }
}

// The messages of inconsistent records share two shapes, so that each
// needs no formatting code of its own.
fn numbered(before: &str, n: usize, after: &str) -> String {
    format!("{}{}{}", before, n, after)
}

fn quoted(before: &str, text: &str) -> String {
    format!("{}{:?}", before, text)
}

fn inconsistent_extent(index: usize) -> String {
    numbered("record ", index, " has an inconsistent extent")
}

fn bad_span(handle: u32) -> String {
    numbered("span handle ", handle as usize, " out of range")
}
