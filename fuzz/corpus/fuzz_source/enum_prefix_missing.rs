
#[prefix_enum_doc_attributes]
enum NoPrefix {
    /// a
    A,
}
