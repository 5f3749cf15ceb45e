//! How many compilers may run at once: a token of cargo's jobserver for
//! each beyond the first, which runs on the token that cargo holds for the
//! build script itself; without a jobserver, as many as cargo runs jobs.

use crate::text::{after, concat, push_words};
use std::fs::File;
use std::io::{Read, Write};
use std::mem::ManuallyDrop;

/// The path to open the jobserver that `CARGO_MAKEFLAGS` names, empty when
/// none: its last `--jobserver-auth=` flag, as make reads it. A named pipe
/// (`fifo:PATH`, make 4.4) is its path; an inherited pipe (`R,W`) is
/// reopened through `/proc`, which a Windows semaphore's name cannot be.
pub fn jobserver_path(makeflags: &str) -> String {
    let mut words = Vec::new();
    push_words(makeflags, &mut words);
    let mut path = String::new();
    let mut at = 0;
    while at < words.len() {
        if let Some(value) = after(&words[at], "--jobserver-auth=") {
            path = match after(value, "fifo:") {
                Some(fifo) => concat(&[fifo]),
                None => {
                    let bytes = value.as_bytes();
                    let mut comma = 0;
                    while comma < bytes.len() && bytes[comma] != b',' {
                        comma += 1;
                    }
                    concat(&["/proc/self/fd/", &value[0..comma]])
                }
            };
        }
        at += 1;
    }
    path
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
    /// The jobserver's pipe, opened to read and write. Never closed, like
    /// the commands: the script ends soon after.
    jobserver: Option<ManuallyDrop<File>>,
    tokens: Vec<u8>,
}

impl Slots {
    /// At most `limit` at once, and with the jobserver at `path`, if this
    /// script can open it, no more than it hands out tokens for. One that
    /// it cannot open (where there is no `/proc`, or `path` is empty)
    /// leaves the limit alone. The read and the write descriptor are ends
    /// of one pipe, which a read-write description of its own serves.
    pub fn new(path: &str, limit: usize) -> Slots {
        let jobserver = if path.is_empty() {
            None
        } else {
            open_pipe(path)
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
fn open_pipe(path: &str) -> Option<ManuallyDrop<File>> {
    use std::fs::OpenOptions;
    use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
    let file = match OpenOptions::new()
        .read(true)
        .write(true)
        .custom_flags(NONBLOCK)
        .open(path)
        .map(ManuallyDrop::new)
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
fn open_pipe(_: &str) -> Option<ManuallyDrop<File>> {
    None
}
