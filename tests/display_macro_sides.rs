//! Messages and the fields they print written on different sides of a
//! `macro_rules!`: by the macro's caller or in the macro's body. Locals are
//! hygienic there, so a message's argument and the binding it reads must be
//! given the same side, whichever side each was written on.
//!
//! Every module below holds the same shapes: a struct with named fields, a
//! tuple struct, an enum with both kinds of variant, and two prefixed enums
//! whose prefix reads the same field as the variant's message.
#![allow(dead_code)]

/// Prints every shape of one module.
macro_rules! shapes_printed {
    ($module:ident) => {{
        use $module::*;
        [
            Named {
                path: "a.rs",
                line: 3,
            }
            .to_string(),
            Tuple("b.rs", 4).to_string(),
            Plain::Named {
                path: "c.rs",
                line: 5,
            }
            .to_string(),
            Plain::Tuple("d.rs", 6).to_string(),
            PrefixedNamed::Named {
                path: "e.rs",
                line: 7,
            }
            .to_string(),
            PrefixedTuple::Tuple("f.rs", 8).to_string(),
        ]
    }};
}

const EXPECTED: [&str; 6] = [
    "a.rs:3",
    "b.rs:4",
    "c.rs:5",
    "d.rs:6",
    "at 7: e.rs:7",
    "at 8: f.rs:8",
];

/// The caller writes the messages; the fields, the derive and the enums'
/// prefixes, which read the same fields, are the macro's.
macro_rules! messages_from_caller {
    ($named:literal, $tuple:literal) => {
        use quillmark::Display;

        #[derive(Display)]
        #[doc = $named]
        pub struct Named {
            pub path: &'static str,
            pub line: u32,
        }

        #[derive(Display)]
        #[doc = $tuple]
        pub struct Tuple(pub &'static str, pub u32);

        #[derive(Display)]
        pub enum Plain {
            #[doc = $named]
            Named { path: &'static str, line: u32 },
            #[doc = $tuple]
            Tuple(&'static str, u32),
        }

        #[derive(Display)]
        #[prefix_enum_doc_attributes]
        /// at {line}
        pub enum PrefixedNamed {
            #[doc = $named]
            Named { path: &'static str, line: u32 },
        }

        #[derive(Display)]
        #[prefix_enum_doc_attributes]
        /// at {1}
        pub enum PrefixedTuple {
            #[doc = $tuple]
            Tuple(&'static str, u32),
        }
    };
}

mod messages_from_caller {
    messages_from_caller!("{path}:{line}", "{0}:{1}");
}

/// The caller writes the field names and the derive (so the derive's own
/// site is the caller's too); the macro writes the messages.
macro_rules! fields_from_caller {
    (#[$derive:meta] $path:ident, $line:ident) => {
        use quillmark::Display;

        #[$derive]
        /// {path}:{line}
        pub struct Named {
            pub $path: &'static str,
            pub $line: u32,
        }

        #[$derive]
        /// {0}:{1}
        pub struct Tuple(pub &'static str, pub u32);

        #[$derive]
        pub enum Plain {
            /// {path}:{line}
            Named { $path: &'static str, $line: u32 },
            /// {0}:{1}
            Tuple(&'static str, u32),
        }

        #[$derive]
        #[prefix_enum_doc_attributes]
        /// at {line}
        pub enum PrefixedNamed {
            /// {path}:{line}
            Named { $path: &'static str, $line: u32 },
        }

        #[$derive]
        #[prefix_enum_doc_attributes]
        /// at {1}
        pub enum PrefixedTuple {
            /// {0}:{1}
            Tuple(&'static str, u32),
        }
    };
}

mod fields_from_caller {
    fields_from_caller!(
        #[derive(Display)]
        path,
        line
    );
}

/// Everything in the macro's body.
macro_rules! all_in_macro {
    () => {
        use quillmark::Display;

        #[derive(Display)]
        /// {path}:{line}
        pub struct Named {
            pub path: &'static str,
            pub line: u32,
        }

        #[derive(Display)]
        /// {0}:{1}
        pub struct Tuple(pub &'static str, pub u32);

        #[derive(Display)]
        pub enum Plain {
            /// {path}:{line}
            Named { path: &'static str, line: u32 },
            /// {0}:{1}
            Tuple(&'static str, u32),
        }

        #[derive(Display)]
        #[prefix_enum_doc_attributes]
        /// at {line}
        pub enum PrefixedNamed {
            /// {path}:{line}
            Named { path: &'static str, line: u32 },
        }

        #[derive(Display)]
        #[prefix_enum_doc_attributes]
        /// at {1}
        pub enum PrefixedTuple {
            /// {0}:{1}
            Tuple(&'static str, u32),
        }
    };
}

mod all_in_macro {
    all_in_macro!();
}

/// The caller writes only the enums' prefixes, which read the same fields as
/// the variants' messages that the macro writes.
macro_rules! prefixes_from_caller {
    ($named:literal, $tuple:literal) => {
        use quillmark::Display;

        #[derive(Display)]
        #[prefix_enum_doc_attributes]
        #[doc = $named]
        pub enum PrefixedNamed {
            /// {path}:{line}
            Named { path: &'static str, line: u32 },
        }

        #[derive(Display)]
        #[prefix_enum_doc_attributes]
        #[doc = $tuple]
        pub enum PrefixedTuple {
            /// {0}:{1}
            Tuple(&'static str, u32),
        }
    };
}

mod prefixes_from_caller {
    pub use super::all_in_macro::{Named, Plain, Tuple};
    prefixes_from_caller!("at {line}", "at {1}");
}

/// Everything from the caller, passed through the macro whole; only the
/// derive is the macro's.
macro_rules! derive_display {
    ($($item:tt)*) => {
        #[derive(quillmark::Display)]
        $($item)*
    };
}

mod all_from_caller {
    derive_display! {
        /// {path}:{line}
        pub struct Named { pub path: &'static str, pub line: u32 }
    }
    derive_display! {
        /// {0}:{1}
        pub struct Tuple(pub &'static str, pub u32);
    }
    derive_display! {
        pub enum Plain {
            /// {path}:{line}
            Named { path: &'static str, line: u32 },
            /// {0}:{1}
            Tuple(&'static str, u32),
        }
    }
    derive_display! {
        #[prefix_enum_doc_attributes]
        /// at {line}
        pub enum PrefixedNamed {
            /// {path}:{line}
            Named { path: &'static str, line: u32 },
        }
    }
    derive_display! {
        #[prefix_enum_doc_attributes]
        /// at {1}
        pub enum PrefixedTuple {
            /// {0}:{1}
            Tuple(&'static str, u32),
        }
    }
}

#[test]
fn messages_reach_fields_from_either_side_of_a_macro() {
    for (side, printed) in [
        (
            "messages from the caller",
            shapes_printed!(messages_from_caller),
        ),
        (
            "fields from the caller",
            shapes_printed!(fields_from_caller),
        ),
        (
            "prefixes from the caller",
            shapes_printed!(prefixes_from_caller),
        ),
        ("all from the caller", shapes_printed!(all_from_caller)),
        ("all in the macro", shapes_printed!(all_in_macro)),
    ] {
        assert_eq!(printed, EXPECTED, "{}", side);
    }
}

/// `{r#name}` reads a raw identifier field, in a struct and in a variant.
mod raw_identifiers {
    use quillmark::Display;

    #[derive(Display)]
    /// {r#type} of {r#struct:?}
    pub struct Named {
        pub r#type: &'static str,
        pub r#struct: u8,
    }

    #[derive(Display)]
    pub enum Token {
        /// keyword {r#fn}
        Keyword { r#fn: char },
    }
}

#[test]
fn raw_identifier_fields_print() {
    let named = raw_identifiers::Named {
        r#type: "kind",
        r#struct: 2,
    };
    assert_eq!(named.to_string(), "kind of 2");
    let token = raw_identifiers::Token::Keyword { r#fn: 'f' };
    assert_eq!(token.to_string(), "keyword f");
}
