/// Storage failure
#[prefix_enum_doc_attributes]
enum Storage {
    /// disk full
    Full,
    #[quillmark("missing {0:?}")]
    Missing(&'static str),
}
