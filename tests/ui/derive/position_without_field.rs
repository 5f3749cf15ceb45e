// A number that names no field is refused at its message, in the user's
// words: which positions exist, or that there are none.
/// {0} and {3}
#[derive(quillmark::Display)]
pub struct Pair(pub u8, pub u8);

/// {0}
#[derive(quillmark::Display)]
pub struct Named {
    pub value: u8,
}

#[derive(quillmark::Display)]
pub enum Request {
    /// sent {0}
    Sent(u8),
    /// empty {0}
    Empty,
}

// The message from a macro's caller, the fields from its body: the error
// stands at the caller's literal.
macro_rules! message_from_caller {
    ($message:literal) => {
        #[derive(quillmark::Display)]
        #[doc = $message]
        pub struct FromMacro(pub u8);
    };
}

message_from_caller!("{0} {1}");

fn main() {
    println!("{} {}", Pair(1, 2), Named { value: 3 });
    println!("{}", Request::Empty);
}
