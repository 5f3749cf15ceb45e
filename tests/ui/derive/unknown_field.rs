#[derive(quillmark::Display)]
/// {missing} is not a field
pub struct Named {
    present: u8,
}

#[derive(quillmark::Display)]
pub enum Tuple {
    /// {0} and {second}
    Pair(u8, u8),
}

fn main() {}
