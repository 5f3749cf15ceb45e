// A misspelt name with no field near it, with one, and with two: the
// compiler refuses each at its message.
/// no near field: {colour}
#[derive(quillmark::Display)]
pub struct NoneNear {
    pub size: u8,
    pub weight: u8,
}

/// one near field: {sise}
#[derive(quillmark::Display)]
pub struct OneNear {
    pub size: u8,
    pub weight: u8,
}

/// two near fields: {sixe}
#[derive(quillmark::Display)]
pub struct TwoNear {
    pub size: u8,
    pub sine: u8,
}

fn main() {}
