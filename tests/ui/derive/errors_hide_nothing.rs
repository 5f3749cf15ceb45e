// The derive's error stands inside the implementation it falls back to, so
// the compiler goes on to report the module's other errors in the same
// build: the unresolved name below, and the other derive's error.
mod storage {
    /// {0:q}
    #[derive(quillmark::Display)]
    pub struct Refused(pub u8);

    pub fn size() -> u64 {
        undefined_size
    }

    #[derive(quillmark::Display)]
    pub struct Undocumented;
}

fn main() {
    println!("{} {}", storage::Refused(1), storage::size());
}
