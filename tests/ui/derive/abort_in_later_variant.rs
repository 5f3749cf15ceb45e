// Every variant is read before any is found undocumented, so the break in
// the third variant is what the compiler reports.
#[derive(quillmark::Display)]
pub enum LaterAbort {
    First,
    /// second
    Second,
    /// third
    ///
    /// with a break
    Third,
}

fn main() {}
