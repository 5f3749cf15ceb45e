// Each variant at fault gets one error, for its first mistake, in the
// order the variants are declared; the enum's prefix, written above them,
// is told first and once. The sound variants' arms are generated all the
// same, so the compiler's own errors in their messages come in the same
// build, after the derive's.
#[derive(quillmark::Display)]
pub enum Mixed {
    /// {1} of one
    One(u8),
    /// fine {0}, misspelt {nme}
    Fine(u8),
    Undocumented,
    /// {0:q} and {3}
    Trait(u8),
    /// {self.code}
    Code { code: u16 },
}

/// at {0}
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum Prefixed {
    /// first
    First(u8),
    /// second, no field for the prefix
    Second,
    /// third, the prefix already told
    Third,
    /// {0:z}
    Fourth(u8),
}

fn main() {}
