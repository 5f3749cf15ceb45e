/// at {0:y}
#[prefix_enum_doc_attributes]
enum E {
    A,
    /// {0:q}
    B(u8),
    /// {self.x}
    C { x: u8 },
    D,
}
