#[derive(quillmark::Display)]
union Bits {
    int: u32,
    float: f32,
}

fn main() {
    // One error: none where the union is printed.
    let bits = Bits { int: 1 };
    println!("{}", bits);
}
