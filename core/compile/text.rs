//! Strings compared, cut and joined by hand. Each generic or inline helper
//! of the standard library that the build script calls (pattern search,
//! iterator adapters, slicing, sorting, `format!`) is compiled again into
//! the script, which every crate that uses the derive compiles.

/// What joins a directory and a name, as the host's own paths do.
#[cfg(windows)]
pub const SEPARATOR: &str = "\\";
#[cfg(not(windows))]
pub const SEPARATOR: &str = "/";

pub fn concat(parts: &[&str]) -> String {
    let mut text = String::new();
    push_all(&mut text, parts);
    text
}

pub fn push_all(text: &mut String, parts: &[&str]) {
    let mut at = 0;
    while at < parts.len() {
        text.push_str(parts[at]);
        at += 1;
    }
}

pub fn join(dir: &str, name: &str) -> String {
    concat(&[dir, SEPARATOR, name])
}

/// Whether `a` and `b` hold the same bytes.
pub fn same(a: &str, b: &str) -> bool {
    let (a, b) = (a.as_bytes(), b.as_bytes());
    let mut at = 0;
    while at < a.len() && at < b.len() && a[at] == b[at] {
        at += 1;
    }
    at == a.len() && at == b.len()
}

/// Whether `a` sorts before `b`, byte by byte.
pub fn before(a: &str, b: &str) -> bool {
    let (a, b) = (a.as_bytes(), b.as_bytes());
    let mut at = 0;
    while at < a.len() && at < b.len() && a[at] == b[at] {
        at += 1;
    }
    if at < a.len() && at < b.len() {
        a[at] < b[at]
    } else {
        at < b.len()
    }
}

/// The pieces of `text` between runs of ASCII whitespace, added to `words`.
pub fn push_words(text: &str, words: &mut Vec<String>) {
    let bytes = text.as_bytes();
    let mut start = 0;
    let mut end = 0;
    while end <= bytes.len() {
        let space = end < bytes.len() && matches!(bytes[end], b' ' | b'\t' | b'\n' | b'\r' | 12);
        if end == bytes.len() || space {
            if start < end {
                words.push(concat(&[&text[start..end]]));
            }
            start = end + 1;
        }
        end += 1;
    }
}

/// `text` with every ASCII byte `from` replaced by `to`.
pub fn replace_byte(text: &str, from: u8, to: &str) -> String {
    let bytes = text.as_bytes();
    let mut replaced = String::new();
    let mut start = 0;
    let mut at = 0;
    while at < bytes.len() {
        if bytes[at] == from {
            push_all(&mut replaced, &[&text[start..at], to]);
            start = at + 1;
        }
        at += 1;
    }
    replaced.push_str(&text[start..bytes.len()]);
    replaced
}

/// The number that `text` writes in decimal digits, if it is one and fits.
pub fn count(text: &str) -> Option<u64> {
    let bytes = text.as_bytes();
    let mut value: u64 = 0;
    let mut at = 0;
    while at < bytes.len() && bytes[at].is_ascii_digit() && value <= (u64::MAX - 9) / 10 {
        value = value * 10 + (bytes[at] - b'0') as u64;
        at += 1;
    }
    if at > 0 && at == bytes.len() {
        Some(value)
    } else {
        None
    }
}

/// Whether the file `name` has the extension `extension` (with its dot),
/// which a name that is nothing but the extension has not.
pub fn has_extension(name: &str, extension: &str) -> bool {
    let (name, extension) = (name.as_bytes(), extension.as_bytes());
    if name.len() <= extension.len() {
        return false;
    }
    let start = name.len() - extension.len();
    let mut at = 0;
    while at < extension.len() && name[start + at] == extension[at] {
        at += 1;
    }
    at == extension.len()
}

/// What follows `prefix` in `text`, if `text` begins with it.
pub fn after<'a>(text: &'a str, prefix: &str) -> Option<&'a str> {
    let (bytes, start) = (text.as_bytes(), prefix.as_bytes());
    let mut at = 0;
    while at < bytes.len() && at < start.len() && bytes[at] == start[at] {
        at += 1;
    }
    if at == start.len() {
        Some(&text[at..bytes.len()])
    } else {
        None
    }
}

/// Whether the program at `path`, without its directory and its last
/// extension (as `Path::file_stem` reads it), is one of `names`:
/// `/usr/bin/ccache` and `sccache.exe` are `ccache` and `sccache`.
pub fn is_program(path: &str, names: &[&str]) -> bool {
    let bytes = path.as_bytes();
    let mut start = bytes.len();
    while start > 0 && bytes[start - 1] != b'/' && bytes[start - 1] != b'\\' {
        start -= 1;
    }
    let mut end = bytes.len();
    while end > start + 1 && bytes[end - 1] != b'.' {
        end -= 1;
    }
    end = if end > start + 1 {
        end - 1
    } else {
        bytes.len()
    };
    let mut at = 0;
    while at < names.len() && !same(&path[start..end], names[at]) {
        at += 1;
    }
    at < names.len()
}
