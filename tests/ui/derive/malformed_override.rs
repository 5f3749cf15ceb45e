#[derive(quillmark::Display)]
#[quillmark = "x"]
pub struct NameValue;

#[derive(quillmark::Display)]
#[quillmark(42)]
pub struct Integer;

#[derive(quillmark::Display)]
#[quillmark]
pub struct Bare;

#[derive(quillmark::Display)]
#[quillmark("a", "b")]
pub struct TwoArguments;

#[derive(quillmark::Display)]
pub enum OnVariant {
    /// documented, but the override is read first
    #[quillmark(x)]
    Variant,
}

fn main() {}
