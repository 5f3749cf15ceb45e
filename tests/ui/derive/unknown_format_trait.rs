/// é{:q}
#[derive(quillmark::Display)]
pub struct W;

/// 日本語のメッセージ {nme} 🎉 {name:é}
#[derive(quillmark::Display)]
pub struct Wide {
    name: u8,
}

#[derive(quillmark::Display)]
pub enum E {
    /// fine {0}
    Fine(u8),
    #[quillmark("ß {0:ü}")]
    Override(u8),
}

fn main() {
    // One error per message: none where the types are printed.
    println!("{} {} {}", W, Wide { name: 1 }, E::Fine(2));
}
