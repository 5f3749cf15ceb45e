#[derive(quillmark::Display)]
#[ignore_extra_doc_attributes]
#[doc(hidden)]
/// The first doc attribute is read whatever the flag says.
pub struct Hidden;

#[derive(quillmark::Display)]
#[doc = include_str!("not_implemented.rs")]
pub struct Included;

fn main() {}
