//! How many compilers may run at once: a token of cargo's jobserver for
//! each beyond the first, which runs on the token that cargo holds for the
//! build script itself; without a jobserver, as many as cargo runs jobs.

use crate::text::{after, concat, push_words};
use std::fs::{File, OpenOptions};
use std::io::{Read, Write};

/// The jobserver that `CARGO_MAKEFLAGS` names: its last
/// `--jobserver-auth=` (or older `--jobserver-fds=`) flag, as make reads
/// it.
#[derive(Debug, PartialEq, Eq)]
pub enum Auth {
    None,
    /// A pipe inherited as two descriptors, read and write.
    Pipe(String, String),
    /// A named pipe (make 4.4's `fifo:PATH`).
    Fifo(String),
    /// A form this script cannot use (a Windows semaphore).
    Other,
}

pub fn read_auth(makeflags: &str) -> Auth {
    let mut words = Vec::new();
    push_words(makeflags, &mut words);
    let mut auth = Auth::None;
    let mut at = 0;
    while at < words.len() {
        let word: &str = &words[at];
        at += 1;
        let value = match after(word, "--jobserver-auth=") {
            Some(value) => value,
            None => match after(word, "--jobserver-fds=") {
                Some(value) => value,
                None => continue,
            },
        };
        auth = match after(value, "fifo:") {
            Some(path) if !path.is_empty() => Auth::Fifo(concat(&[path])),
            _ => read_pipe(value),
        };
    }
    auth
}

/// `R,W`, two descriptors in decimal.
fn read_pipe(value: &str) -> Auth {
    let bytes = value.as_bytes();
    let mut comma = 0;
    while comma < bytes.len() && bytes[comma] != b',' {
        comma += 1;
    }
    let read = &value[0..comma];
    let write = if comma < bytes.len() {
        &value[comma + 1..bytes.len()]
    } else {
        ""
    };
    if is_number(read) && is_number(write) {
        Auth::Pipe(concat(&[read]), concat(&[write]))
    } else {
        Auth::Other
    }
}

fn is_number(text: &str) -> bool {
    let bytes = text.as_bytes();
    let mut at = 0;
    while at < bytes.len() && bytes[at].is_ascii_digit() {
        at += 1;
    }
    !bytes.is_empty() && at == bytes.len()
}

/// Linux's `O_NONBLOCK`, which only its MIPS and SPARC ports number
/// otherwise, so that a read returns at once when no token is there.
/// Opening the pipe anew through `/proc`, rather than changing the
/// inherited descriptor, gives this process a file description of its
/// own, and cargo and the other jobs keep their blocking reads. Elsewhere
/// a jobserver is not opened at all.
#[cfg(all(target_os = "linux", any(target_arch = "mips", target_arch = "mips64")))]
const NONBLOCK: i32 = 0x80;
#[cfg(all(
    target_os = "linux",
    any(target_arch = "sparc", target_arch = "sparc64")
))]
const NONBLOCK: i32 = 0x4000;
#[cfg(all(
    target_os = "linux",
    not(any(
        target_arch = "mips",
        target_arch = "mips64",
        target_arch = "sparc",
        target_arch = "sparc64"
    ))
))]
const NONBLOCK: i32 = 0o4000;

/// The slots for compilers: how many may run at once, and the jobserver's
/// tokens taken for those that run.
pub struct Slots {
    limit: usize,
    /// The jobserver's pipe, opened to read and write.
    jobserver: Option<File>,
    tokens: Vec<u8>,
}

impl Slots {
    /// At most `limit` at once, and with a jobserver that this script can
    /// open, no more than it hands out tokens for. A jobserver that it
    /// cannot open (no `/proc` to reopen the pipe through, a Windows
    /// semaphore) leaves the limit alone.
    pub fn new(auth: &Auth, limit: usize) -> Slots {
        // Both descriptors are ends of one pipe, which a read-write
        // description of its own reads and writes.
        let jobserver = match auth {
            Auth::Pipe(read, _) => open_pipe(&concat(&["/proc/self/fd/", read])),
            Auth::Fifo(path) => open_pipe(path),
            Auth::None | Auth::Other => None,
        };
        Slots {
            limit,
            jobserver,
            tokens: Vec::new(),
        }
    }

    /// Whether one more compiler may start beside `running` others; it
    /// holds a token from then on, which `give_back` returns.
    pub fn take(&mut self, running: usize) -> bool {
        if running == 0 {
            return true;
        }
        if running >= self.limit {
            return false;
        }
        let read = match &mut self.jobserver {
            Some(pipe) => pipe,
            None => return true,
        };
        let mut token = [0u8];
        match read.read(&mut token) {
            Ok(1) => {
                self.tokens.push(token[0]);
                true
            }
            _ => false,
        }
    }

    /// Called as a compiler ends: returns the token of one that ran beside
    /// another, if any.
    pub fn give_back(&mut self) {
        if let Some(pipe) = &mut self.jobserver {
            if let Some(token) = self.tokens.pop() {
                let _ = pipe.write(&[token]);
            }
        }
    }
}

/// Opens the pipe as a file description of this process's own whose reads
/// do not block, if it is a pipe: descriptors that were not inherited from
/// cargo may be anything.
#[cfg(target_os = "linux")]
fn open_pipe(path: &str) -> Option<File> {
    use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
    let file = match OpenOptions::new()
        .read(true)
        .write(true)
        .custom_flags(NONBLOCK)
        .open(path)
    {
        Ok(file) => file,
        Err(_) => return None,
    };
    match file.metadata() {
        Ok(metadata) if metadata.file_type().is_fifo() => Some(file),
        _ => None,
    }
}

#[cfg(not(target_os = "linux"))]
fn open_pipe(_: &str) -> Option<File> {
    None
}
