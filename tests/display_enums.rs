//! Enums print the message of the variant they hold, optionally behind the
//! enum's own message.
#![allow(dead_code)]

use quillmark::Display;

#[derive(Display)]
enum Shapes {
    /// unit
    Unit,
    /// tuple {0} and {2:?}
    Tuple(u8, &'static str, Option<char>),
    /// named {b}/{a:>3}
    Named { a: u8, b: &'static str },
    /// empty parens
    Empty(),
    /// empty braces
    Blank {},
    #[quillmark("override {0:02}")]
    /// The doc comment loses to the override.
    Overridden(u8),
}

#[test]
fn every_variant_shape_prints_its_message() {
    let cases = [
        (Shapes::Unit, "unit"),
        (
            Shapes::Tuple(1, "skipped", Some('c')),
            "tuple 1 and Some('c')",
        ),
        (Shapes::Named { a: 7, b: "x" }, "named x/  7"),
        (Shapes::Empty(), "empty parens"),
        (Shapes::Blank {}, "empty braces"),
        (Shapes::Overridden(5), "override 05"),
    ];
    for (value, expected) in cases {
        assert_eq!(value.to_string(), expected);
    }
}

#[derive(Display, Clone, Copy)]
#[repr(u16)]
enum Code {
    /// not found
    NotFound = 404,
    /// teapot
    Teapot = 418,
    /// next one
    Next,
}

#[test]
fn discriminants_do_not_change_the_arms() {
    assert_eq!(Code::NotFound.to_string(), "not found");
    assert_eq!(Code::Teapot.to_string(), "teapot");
    assert_eq!(Code::Next.to_string(), "next one");
    assert_eq!(Code::Next as u16, 419);
}

#[derive(Display)]
#[prefix_enum_doc_attributes]
/// Storage failed
enum Prefixed {
    /// disk {0} is full
    Full(u8),
    /**
     * block
     * comment
     */
    Block,
}

#[derive(Display)]
#[prefix_enum_doc_attributes]
#[quillmark("[{code}]")]
/// The enum's doc comment loses to its override.
enum PrefixedOverride {
    /// the prefix used this variant's field
    Named { code: u8 },
}

#[derive(Display)]
/// Without the prefix flag, the enum's own doc text is never read,
///
/// so this paragraph break is harmless.
#[doc(hidden)]
enum NotPrefixed {
    /// just the variant
    Only,
}

#[test]
fn prefix_puts_the_enum_message_first() {
    assert_eq!(
        Prefixed::Full(2).to_string(),
        "Storage failed: disk 2 is full"
    );
    assert_eq!(
        Prefixed::Block.to_string(),
        "Storage failed: block\ncomment"
    );
    assert_eq!(NotPrefixed::Only.to_string(), "just the variant");
}

#[test]
fn prefix_override_reads_the_bindings_of_the_arm() {
    // The prefix is written inside each arm, so it sees that arm's fields.
    assert_eq!(
        PrefixedOverride::Named { code: 1 }.to_string(),
        "[1]: the prefix used this variant's field"
    );
}

#[derive(Display)]
#[ignore_extra_doc_attributes]
enum Paragraphs {
    /// first
    /// paragraph
    ///
    /// dropped
    A,
    #[ignore_extra_doc_attributes]
    /// the flag on a variant is inert, the enum's governs
    ///
    /// dropped too
    B,
}

#[test]
fn ignore_flag_on_the_enum_governs_every_variant() {
    assert_eq!(Paragraphs::A.to_string(), "first paragraph");
    assert_eq!(
        Paragraphs::B.to_string(),
        "the flag on a variant is inert, the enum's governs"
    );
}

#[derive(Display)]
enum Never {}

#[test]
fn an_empty_enum_implements_display() {
    fn assert_display<T: core::fmt::Display>() {}
    assert_display::<Never>();
}
