//! Derive `core::fmt::Display` from doc comments.
//!
//! The work happens in a C++ core behind a C boundary; this file only
//! registers the derive with the compiler and converts tokens both ways.

extern crate proc_macro;

use std::fmt::Write as _;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

const KIND_IDENT: u8 = 0;
const KIND_PUNCT: u8 = 1;
const KIND_LITERAL: u8 = 2;
const KIND_GROUP: u8 = 3;
const KIND_COPY: u8 = 4;
const RAW_IDENT: u8 = 1;
const CALL_SITE: u32 = 0xFFFF_FFFF;
const MIXED_SITE: u32 = 0xFFFF_FFFE;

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
    abort_start: u32,
    abort_end: u32,
}

extern "C" {
    fn qm_derive(
        tokens: *const Record,
        len: usize,
        text: *const u8,
        text_len: usize,
    ) -> *mut Output;
    fn qm_output_free(output: *mut Output);
}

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

impl Flattened {
    fn new(input: TokenStream) -> Self {
        let mut flat = Flattened {
            records: Vec::new(),
            text: String::new(),
            trees: Vec::new(),
        };
        // An explicit stack rather than recursion: nesting depth is the
        // user's to choose, and the compiler's thread stack is not ours.
        let mut stack = vec![(input.into_iter(), usize::MAX)];
        while let Some((iter, _)) = stack.last_mut() {
            let tree = match iter.next() {
                Some(tree) => tree,
                None => {
                    let (_, group_index) = stack.pop().expect("stack is not empty");
                    if group_index != usize::MAX {
                        flat.records[group_index].end = to_u32(flat.records.len());
                    }
                    continue;
                }
            };
            let index = flat.records.len();
            let text_begin = to_u32(flat.text.len());
            let (kind, flag) = match &tree {
                TokenTree::Ident(ident) => {
                    // Written in place: no string per token.
                    write!(flat.text, "{}", ident).expect("writing to a String");
                    let raw = flat.text[text_begin as usize..].starts_with("r#");
                    (KIND_IDENT, if raw { RAW_IDENT } else { 0 })
                }
                TokenTree::Punct(punct) => {
                    flat.text.push(punct.as_char());
                    (KIND_PUNCT, matches!(punct.spacing(), Spacing::Joint) as u8)
                }
                TokenTree::Literal(literal) => {
                    write!(flat.text, "{}", literal).expect("writing to a String");
                    (KIND_LITERAL, 0)
                }
                TokenTree::Group(group) => (KIND_GROUP, delimiter_flag(group.delimiter())),
            };
            let text_len = to_u32(flat.text.len()) - text_begin;
            flat.records.push(Record {
                kind,
                flag,
                text_begin,
                text_len,
                span: to_u32(index),
                end: to_u32(index + 1),
            });
            if let TokenTree::Group(group) = &tree {
                stack.push((group.stream().into_iter(), index));
            }
            flat.trees.push(tree);
        }
        flat
    }
}

fn to_u32(n: usize) -> u32 {
    u32::try_from(n).expect("quillmark: input too large")
}

fn delimiter_flag(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

fn delimiter_from_flag(flag: u8) -> Option<Delimiter> {
    match flag {
        0 => Some(Delimiter::Parenthesis),
        1 => Some(Delimiter::Brace),
        2 => Some(Delimiter::Bracket),
        3 => Some(Delimiter::None),
        _ => None,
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
        build_stream(records, text, trees)
            .map_err(|what| format!("internal error in quillmark: {}", what))
    }
}

fn span_of(handle: u32, trees: &[TokenTree]) -> Result<Span, String> {
    match handle {
        CALL_SITE => Ok(Span::call_site()),
        MIXED_SITE => Ok(Span::mixed_site()),
        _ => trees
            .get(handle as usize)
            .map(TokenTree::span)
            .ok_or_else(|| format!("span handle {} out of range", handle)),
    }
}

fn build_stream(
    records: &[Record],
    text: &[u8],
    trees: &[TokenTree],
) -> Result<TokenStream, String> {
    // Frames of groups under construction: (trees so far, the group's record
    // index, the index where its subtree ends).
    let mut frames: Vec<(Vec<TokenTree>, usize, usize)> =
        vec![(Vec::new(), usize::MAX, records.len())];
    let mut i = 0;
    loop {
        let frame_end = frames.last().map(|f| f.2).unwrap_or(0);
        if i == frame_end {
            let (children, group_index, _) = frames.pop().ok_or("unbalanced groups")?;
            if group_index == usize::MAX {
                if i != records.len() {
                    return Err("unbalanced groups".into());
                }
                return Ok(children.into_iter().collect());
            }
            let record = &records[group_index];
            let delimiter = delimiter_from_flag(record.flag).ok_or("bad delimiter")?;
            let mut group = Group::new(delimiter, children.into_iter().collect());
            group.set_span(span_of(record.span, trees)?);
            frames
                .last_mut()
                .ok_or("unbalanced groups")?
                .0
                .push(TokenTree::Group(group));
            continue;
        }
        let record = records.get(i).ok_or("record index out of range")?;
        let end = record.end as usize;
        if end <= i || end > frame_end || (record.kind != KIND_GROUP && end != i + 1) {
            return Err(format!("record {} has an inconsistent extent", i));
        }
        let tree = match record.kind {
            KIND_GROUP => {
                frames.push((Vec::new(), i, end));
                i += 1;
                continue;
            }
            KIND_COPY => trees
                .get(record.span as usize)
                .cloned()
                .ok_or_else(|| format!("copy of token {} out of range", record.span))?,
            KIND_IDENT | KIND_PUNCT | KIND_LITERAL => {
                let begin = record.text_begin as usize;
                let bytes = text
                    .get(begin..begin + record.text_len as usize)
                    .ok_or("text out of range")?;
                let s = std::str::from_utf8(bytes).map_err(|_| "text is not UTF-8")?;
                new_tree(record, s, span_of(record.span, trees)?)?
            }
            other => return Err(format!("unknown record kind {}", other)),
        };
        frames.last_mut().ok_or("unbalanced groups")?.0.push(tree);
        i += 1;
    }
}

fn new_tree(record: &Record, text: &str, span: Span) -> Result<TokenTree, String> {
    match record.kind {
        KIND_IDENT => {
            let raw = record.flag == RAW_IDENT;
            let name = if raw {
                text.strip_prefix("r#").ok_or("raw identifier without r#")?
            } else {
                text
            };
            if !is_identifier(name) {
                return Err(format!("invalid identifier {:?}", text));
            }
            Ok(TokenTree::Ident(if raw {
                Ident::new_raw(name, span)
            } else {
                Ident::new(name, span)
            }))
        }
        KIND_PUNCT => {
            let mut chars = text.chars();
            let c = match (chars.next(), chars.next()) {
                (Some(c), None) if "=<>!~+-*/%^&|@.,;:#$?'".contains(c) => c,
                _ => return Err(format!("invalid punctuation {:?}", text)),
            };
            let spacing = if record.flag == 1 {
                Spacing::Joint
            } else {
                Spacing::Alone
            };
            let mut punct = Punct::new(c, spacing);
            punct.set_span(span);
            Ok(TokenTree::Punct(punct))
        }
        _ => {
            let mut literal: Literal = text
                .parse()
                .map_err(|_| format!("invalid literal {:?}", text))?;
            literal.set_span(span);
            Ok(TokenTree::Literal(literal))
        }
    }
}

/// What `Ident::new` accepts without panicking, checked up front so that a
/// fault in the core reads as an internal error rather than a bare panic.
fn is_identifier(name: &str) -> bool {
    let mut chars = name.chars();
    match chars.next() {
        Some(c) if c == '_' || c.is_alphabetic() => chars.all(|c| c == '_' || c.is_alphanumeric()),
        _ => false,
    }
}
