/// Ignored doc
#[quillmark("Override {0}")]
struct Overridden(u64);
