// A field that lacks the trait its placeholder asks for fails inside the
// generated impl; the compiler shows it at the message that asked, in the
// doc comment or the override, never at the derive.
pub struct Opaque;

/// shows {opaque}
#[derive(quillmark::Display)]
pub struct NoDisplay {
    pub opaque: Opaque,
}

/// debug {1:?}
#[derive(quillmark::Display)]
pub struct NoDebug(pub u8, pub Opaque);

/// written here
#[derive(quillmark::Display)]
#[quillmark("hex {0:x}")]
pub struct NoLowerHex(pub Opaque);

#[derive(quillmark::Display)]
pub enum Variants {
    /// fine
    Fine,
    /// later {inner}
    Later { inner: Opaque },
    #[quillmark("debug {0:?}")]
    Overridden(Opaque),
}

/// for {0}
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum Prefixed {
    /// each variant
    Variant(Opaque),
}

fn main() {}
