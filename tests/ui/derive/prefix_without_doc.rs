#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum Documented {
    /// the variants' messages do not stand in for the enum's
    Variant,
}

// Reported before the undocumented variants would be.
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum Undocumented {
    Variant,
}

fn main() {}
