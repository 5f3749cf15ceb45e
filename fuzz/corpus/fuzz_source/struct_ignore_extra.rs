/// First line
///
/// second paragraph
#[ignore_extra_doc_attributes]
struct Extra;
