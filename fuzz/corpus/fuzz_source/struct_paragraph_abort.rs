/// First line
/// second line
///
/// second paragraph
struct Paragraphs;
