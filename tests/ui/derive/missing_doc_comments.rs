/// The enum's own doc comment does not document its variants.
#[derive(quillmark::Display)]
pub enum Undocumented {
    First,
    Second(u8),
}

fn main() {}
