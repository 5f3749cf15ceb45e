#[derive(quillmark::Display)]
/// First paragraph.
///
/// Second paragraph.
pub struct TwoParagraphs;

#[derive(quillmark::Display)]
/// A trailing blank line is a break too.
///
pub struct TrailingBlank;

fn main() {}
