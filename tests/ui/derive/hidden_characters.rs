// Characters that turn text around, written raw in a message, get the
// compiler's lint once, at the user's own line: never at the literal the
// derive writes, which spells them as escapes.
/// raw {x}‮ reversed‬
#[derive(quillmark::Display)]
pub struct RawInDoc {
    pub x: u8,
}

#[derive(quillmark::Display)]
#[quillmark("raw {x}⁧ isolated⁩")]
pub struct RawInOverride {
    pub x: u8,
}

fn main() {}
