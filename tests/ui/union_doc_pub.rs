#[derive(quillmark::Display)]
/// The bits of a number.
pub union Bits {
    pub int: u32,
    pub float: f32,
}

fn main() {}
