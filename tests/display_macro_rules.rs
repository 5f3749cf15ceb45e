//! Items that `macro_rules!` generates: fragments reach the derive wrapped
//! in invisible groups, and doc text may come from the macro's caller.
//! Messages and fields from different sides of a macro are in
//! `display_macro_sides.rs`.
#![allow(dead_code)]

use quillmark::Display;

macro_rules! message_struct {
    ($(#[$meta:meta])* $vis:vis struct $name:ident { $field:ident: $t:ty }) => {
        $(#[$meta])*
        #[derive(Display)]
        $vis struct $name {
            $vis $field: $t,
        }
    };
}

message_struct! {
    /// caller's doc: {count:?}
    pub struct FromMeta { count: Option<u8> }
}

macro_rules! doc_literal {
    ($name:ident, $doc:literal, $field:ident: $t:ty) => {
        #[derive(Display)]
        #[doc = $doc]
        struct $name {
            $field: $t,
            hidden: (),
        }
    };
}

doc_literal!(Literal, "literal {value:>4}", value: u8);
doc_literal!(RawLiteral, r"raw {text:?}", text: &'static str);

macro_rules! doc_expr {
    ($name:ident, $doc:expr) => {
        #[derive(Display)]
        #[doc = $doc]
        struct $name;
    };
}

doc_expr!(Expr, "from an expression");

macro_rules! pair {
    ($name:ident($t:ty)) => {
        #[derive(Display)]
        /// pair {1} {0}
        struct $name($t, $t);
    };
}

pair!(Pair(char));

macro_rules! message_enum {
    ($vis:vis enum $name:ident {
        $($(#[doc = $doc:literal])* $variant:ident { $field:ident: $t:ty }),* $(,)?
    }) => {
        #[derive(Display)]
        #[prefix_enum_doc_attributes]
        /// generated
        $vis enum $name {
            $($(#[doc = $doc])* $variant { $field: $t },)*
            /// made in the macro {0}
            Fixed(u8),
        }
    };
}

message_enum! {
    pub(crate) enum Generated {
        /// first {a}
        First { a: u8 },
        #[doc = "second"]
        #[doc = "{b:?}"]
        Second { b: &'static str },
    }
}

#[test]
fn fragments_from_the_caller_reach_the_message() {
    assert_eq!(
        FromMeta { count: Some(2) }.to_string(),
        "caller's doc: Some(2)"
    );
    let literal = Literal {
        value: 7,
        hidden: (),
    };
    assert_eq!(literal.to_string(), "literal    7");
    let raw = RawLiteral {
        text: "a",
        hidden: (),
    };
    assert_eq!(raw.to_string(), "raw \"a\"");
    assert_eq!(Expr.to_string(), "from an expression");
    assert_eq!(Pair('x', 'y').to_string(), "pair y x");
    assert_eq!(Generated::First { a: 1 }.to_string(), "generated: first 1");
    assert_eq!(
        Generated::Second { b: "x" }.to_string(),
        "generated: second \"x\""
    );
    assert_eq!(
        Generated::Fixed(3).to_string(),
        "generated: made in the macro 3"
    );
}
