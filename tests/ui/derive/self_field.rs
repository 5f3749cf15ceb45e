// A message reads fields by name, not through `self`: the derive says
// what to write instead, keeping the format spec.
#[derive(quillmark::Display)]
/// connecting to {self.host:?}
pub struct Connect {
    host: String,
}

fn main() {}
