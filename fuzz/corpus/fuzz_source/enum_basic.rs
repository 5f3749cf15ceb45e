/// Errors
enum Error {
    /// Not found: {0}
    NotFound(String),
    /// Bad {code} at {line}
    Bad { code: u16, line: usize },
    /// Plain
    Plain = 3,
}
