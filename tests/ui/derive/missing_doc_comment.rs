#[derive(quillmark::Display)]
#[repr(u8)]
pub enum PartlyDocumented {
    /// first
    First = 1,
    #[allow(unused)]
    Second = 2 + 3,
    /// third
    Third,
    Fourth,
}

fn main() {
    // One error: none where the enum is printed.
    println!("{}", PartlyDocumented::First);
}
