// Keywords in placeholders: `{type}` with no field `r#type`, and names that
// can never be fields, each refused at its message.
/// kind {type}
#[derive(quillmark::Display)]
pub struct Kind {
    pub kind: u8,
}

/// value {self}
#[derive(quillmark::Display)]
pub struct Recursive {
    pub value: u8,
}

/// unit {Self}
#[derive(quillmark::Display)]
pub struct Unit;

/// parent {super}
#[derive(quillmark::Display)]
pub struct Parent;

fn main() {
    println!("{} {} {} {}", Kind { kind: 1 }, Recursive { value: 2 }, Unit, Parent);
}
