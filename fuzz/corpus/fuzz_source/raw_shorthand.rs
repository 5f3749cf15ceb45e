/// {r#type} of {r#fn:?}
struct S {
    r#type: u8,
    r#fn: u8,
}

/// in {r#match}
#[prefix_enum_doc_attributes]
enum E {
    /// {r#match} {r#self}
    A { r#match: u8 },
    /// {r#} {0}
    B(u8),
    /// {r#_} {r#1}
    C,
}
