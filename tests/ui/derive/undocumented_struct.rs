// A struct with no message is refused at the struct, and only there: the
// places that print it get no second error.
#[derive(Debug, quillmark::Display)]
pub struct Timeout {
    pub seconds: u64,
}

#[derive(quillmark::Display)]
pub struct Unit;

fn main() {
    println!("{} {}", Timeout { seconds: 5 }, Unit);
}
