//! Structs of every shape print their doc text, with the fields that the
//! message names.
#![allow(dead_code)]

use quillmark::Display;

#[derive(Display)]
/// {name} is {age} years old
struct Named {
    name: &'static str,
    age: u32,
}

#[derive(Display)]
/// {0}-{1}-{2}-{3}-{4}-{5}-{6}-{7}-{8}-{9}-{10}-{11}
struct Twelve(u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, char);

#[derive(Display)]
/// third: {2}, first: {0}
struct Picked(u8, &'static str, bool);

#[derive(Display)]
/// a unit
struct Unit;

#[derive(Display)]
/// empty braces
struct EmptyBraces {}

#[derive(Display)]
/// empty parens
struct EmptyParens();

#[test]
fn every_struct_shape_prints_its_message() {
    let named = Named {
        name: "Ada",
        age: 36,
    };
    assert_eq!(named.to_string(), "Ada is 36 years old");
    let twelve = Twelve(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 'z');
    assert_eq!(twelve.to_string(), "0-1-2-3-4-5-6-7-8-9-10-z");
    assert_eq!(
        Picked(1, "unused", true).to_string(),
        "third: true, first: 1"
    );
    assert_eq!(Unit.to_string(), "a unit");
    assert_eq!(EmptyBraces {}.to_string(), "empty braces");
    assert_eq!(EmptyParens().to_string(), "empty parens");
}

#[derive(Display)]
/// [{text:?}] [{num:>6}] [{num:<4}] [{num:#x}] [{ratio:.2}] [{text}]
struct NamedSpecs {
    text: &'static str,
    num: u32,
    ratio: f64,
}

#[derive(Display)]
/// [{0:>8}] [{1:?}] [{0:08.3}]
struct TupleSpecs(f32, Option<u8>);

#[derive(Display)]
/// {x} twice {x}, {{x}} escaped, {{{x}}} wrapped, closing }} alone
struct Braces {
    x: i8,
}

#[derive(Display)]
/// no placeholders at all, 100% plain
struct Plain;

#[test]
fn placeholders_keep_format_specs_and_escapes() {
    let named = NamedSpecs {
        text: "q\"",
        num: 255,
        ratio: 2.0 / 3.0,
    };
    assert_eq!(
        named.to_string(),
        r#"["q\""] [   255] [255 ] [0xff] [0.67] [q"]"#
    );
    assert_eq!(
        TupleSpecs(1.5, Some(3)).to_string(),
        "[     1.5] [Some(3)] [0001.500]"
    );
    assert_eq!(
        Braces { x: -4 }.to_string(),
        "-4 twice -4, {x} escaped, {-4} wrapped, closing } alone"
    );
    assert_eq!(Plain.to_string(), "no placeholders at all, 100% plain");
}

#[derive(Display)]
/// A message that
///    runs over
/// three lines   
struct LineComments;

#[derive(Display)]
/**
 * First line
 *
 *    indented {n}
 ** doubled stars
 */
struct Block {
    n: u8,
}

#[derive(Display)]
/** One-line block */
struct OneLineBlock;

#[derive(Display)]
/// ** bold **
struct Stars;

#[derive(Display)]
#[doc = "\u{3000}\u{a0} wide\tspace\u{2003}"]
#[doc = r"raw {0} \n"]
struct Attributes(u8);

#[test]
fn doc_text_is_trimmed_and_joined() {
    assert_eq!(
        LineComments.to_string(),
        "A message that runs over three lines"
    );
    assert_eq!(
        Block { n: 7 }.to_string(),
        "First line\n\nindented 7\ndoubled stars"
    );
    assert_eq!(OneLineBlock.to_string(), "One-line block");
    // Only leading asterisks are decoration.
    assert_eq!(Stars.to_string(), "bold **");
    // Unicode white space is trimmed like ASCII; a raw string keeps its
    // backslash and still names a field.
    assert_eq!(Attributes(9).to_string(), "wide\tspace raw 9 \\n");
}

#[derive(Display)]
#[ignore_extra_doc_attributes]
/// The first paragraph
/// is kept, joined.
///
/// The second is dropped.
#[doc(hidden)]
struct Paragraphs;

#[derive(Display)]
#[ignore_extra_doc_attributes]
///
/// Everything after a leading blank line is dropped.
struct LeadingBlank;

#[derive(Display)]
/// A prefix request on a struct changes nothing.
#[prefix_enum_doc_attributes]
struct PrefixOnStruct;

#[test]
fn ignore_extra_doc_attributes_keeps_the_first_paragraph() {
    assert_eq!(
        Paragraphs.to_string(),
        "The first paragraph is kept, joined."
    );
    assert_eq!(LeadingBlank.to_string(), "");
    assert_eq!(
        PrefixOnStruct.to_string(),
        "A prefix request on a struct changes nothing."
    );
}

#[derive(Display)]
/// The doc comment is replaced,
///
/// paragraph breaks and all.
#[quillmark("Custom {x:>3}")]
#[doc(hidden)]
struct OverrideNamed {
    x: u8,
}

#[derive(Display)]
#[quillmark(r"raw {1}\{0}")]
// Only the first override is read.
#[quillmark(42)]
struct OverrideTuple(u8, u8);

#[derive(Display)]
#[quillmark("no doc comment needed")]
struct OverrideOnly;

#[test]
fn override_replaces_the_doc_text() {
    assert_eq!(OverrideNamed { x: 3 }.to_string(), "Custom   3");
    assert_eq!(OverrideTuple(1, 2).to_string(), "raw 2\\1");
    assert_eq!(OverrideOnly.to_string(), "no doc comment needed");
}

// Escaped in the user's literal, they print as the characters; the literal
// the derive writes spells them as escapes again, so the compiler's lints
// against hidden text in literals, denied by default, pass it.
#[derive(Display)]
#[doc = "a \u{202E}{x}\u{202C} b \u{2066}\u{85}\u{1b}"]
struct EscapedInDoc {
    x: u8,
}

#[derive(Display)]
#[quillmark("a \u{202E}{x}\u{202C} b \u{2069}\u{9f}\u{7}")]
struct EscapedInOverride {
    x: u8,
}

#[test]
fn characters_that_hide_or_turn_text_print_as_written() {
    assert_eq!(
        EscapedInDoc { x: 1 }.to_string(),
        "a \u{202E}1\u{202C} b \u{2066}\u{85}\u{1b}"
    );
    assert_eq!(
        EscapedInOverride { x: 2 }.to_string(),
        "a \u{202E}2\u{202C} b \u{2069}\u{9f}\u{7}"
    );
}

#[derive(Display)]
/// {01} then {000}
struct LeadingZeros(u8, u8);

#[derive(Display)]
/// {type:?} is {r#type}
struct Keyword {
    r#type: &'static str,
}

#[derive(Display)]
/// through {formatter}
struct Shadowing {
    formatter: &'static str,
}

#[derive(Display)]
/// not printed
struct NotPrinted {
    formatter: String,
}

#[derive(Display)]
enum ShadowingVariants {
    /// tuple {0}
    Tuple(u8),
    /// named {formatter}
    Named { formatter: u8 },
}

#[derive(Display)]
/// Hallo {näme}, {größe:>3}
struct Unicode {
    näme: &'static str,
    größe: u8,
}

// The compiler reads a name in its composed form, whichever form the
// message spells it in.
#[derive(Display)]
#[doc = "decomposed {gro\u{308}ße}"]
struct Decomposed {
    größe: u8,
}

#[derive(Display)]
/// kept {kept}
struct Deprecated {
    kept: u8,
    #[deprecated]
    old: u8,
}

#[test]
fn placeholders_read_the_fields_the_user_named() {
    assert_eq!(LeadingZeros(1, 2).to_string(), "2 then 1");
    assert_eq!(Keyword { r#type: "t" }.to_string(), "\"t\" is t");
    assert_eq!(Shadowing { formatter: "f" }.to_string(), "through f");
    assert_eq!(
        NotPrinted {
            formatter: String::new()
        }
        .to_string(),
        "not printed"
    );
    assert_eq!(
        ShadowingVariants::Named { formatter: 3 }.to_string(),
        "named 3"
    );
    assert_eq!(ShadowingVariants::Tuple(4).to_string(), "tuple 4");
    let unicode = Unicode {
        näme: "Welt",
        größe: 7,
    };
    assert_eq!(unicode.to_string(), "Hallo Welt,   7");
    assert_eq!(Decomposed { größe: 5 }.to_string(), "decomposed 5");
    #[allow(deprecated)]
    let deprecated = Deprecated { kept: 1, old: 2 };
    assert_eq!(deprecated.to_string(), "kept 1");
}
