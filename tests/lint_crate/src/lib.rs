//! Every shape the derive accepts, under the strictest lint levels that a
//! user of the derive is likely to set.
#![no_std]
#![deny(warnings)]
#![deny(clippy::all)]
#![deny(clippy::pedantic, clippy::nursery)]
#![deny(
    rust_2018_idioms,
    unused_qualifications,
    unused_results,
    trivial_casts,
    trivial_numeric_casts,
    unsafe_code,
    unreachable_pub,
    single_use_lifetimes,
    missing_docs
)]

use core::fmt::Debug;
use core::marker::PhantomData;
use quillmark::Display;

/// {name} is {age:>3}
#[derive(Display)]
pub struct Named {
    /// The name field.
    name: &'static str,
    /// The age field.
    age: u32,
    /// The unused field.
    unused: bool,
}

/// {0} {11}
#[derive(Display)]
pub struct Twelve(
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
    /// A position.
    pub u8,
);

/// unit
#[derive(Display)]
pub struct Unit;

/// empty braces
#[derive(Display)]
pub struct EmptyBraces {}

/// empty parens
#[derive(Display)]
pub struct EmptyParens();

/**
 * block {{escaped}}
 * comment {0:?}
 */
#[derive(Display)]
pub struct Block(pub Option<u8>);

/// kept
///
/// dropped
#[derive(Display)]
#[ignore_extra_doc_attributes]
pub struct Paragraphs;

/// doc text
#[derive(Display)]
#[quillmark("override {0}")]
pub struct Override(pub i64);

/// Storage
#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum Variants {
    /// unit
    Unit,
    /// tuple {0} {2}
    Tuple(u8, u16, u32),
    /// named {a}
    Named {
        /// Printed.
        a: u8,
        /// Not printed.
        b: u8,
    },
    /// empty parens
    Empty(),
    /// empty braces
    Blank {},
    /// doc text
    #[quillmark("override {0}")]
    Override(u8),
}

/// unused prefix
#[derive(Display, Clone, Copy)]
#[repr(u8)]
pub enum Discriminants {
    /// one
    One = 1,
    /// ten
    Ten = 10,
}

/// Never built.
#[derive(Display)]
pub enum Never {}

/// {0}
#[derive(Display)]
pub struct Unbounded<T>(pub T);

/// {0:?}
#[derive(Display)]
pub struct Bounded<T: Debug>(pub T);

/// {0} {1:?}
#[derive(Display)]
pub struct Where<T, U>(pub T, pub U)
where
    T: 'static,
    U: Debug;

/// {name} {value}
#[derive(Display)]
pub struct Lifetimes<'a, 'b: 'a, T: ?Sized + core::fmt::Display> {
    /// The name field.
    pub name: &'a str,
    /// The value field.
    pub value: &'b T,
}

/// {data:?}
#[derive(Display)]
pub struct Const<const N: usize, T = u8> {
    /// The data field.
    pub data: [u8; N],
    /// The tag field.
    pub tag: PhantomData<T>,
}

/// Generic over a lifetime, types and a constant.
#[derive(Display)]
pub enum Generic<'a, L, R: Debug, const N: usize>
where
    L: Clone + core::fmt::Display,
{
    /// left {0}
    Left(&'a L),
    /// right {0:?}
    Right([R; N]),
}

macro_rules! generated {
    ($vis:vis struct $name:ident { $field:ident: $t:ty $(,)? }, $doc:literal) => {
        #[derive(Display)]
        #[doc = $doc]
        $vis struct $name {
            #[doc = "The field the message prints."]
            $vis $field: $t,
        }
    };
}

generated!(
    pub struct FromMacro {
        field: u8,
    },
    "field {field}"
);

/// Reads the private fields the way a user would.
#[must_use]
pub const fn named(name: &'static str, age: u32) -> Named {
    Named {
        name,
        age,
        unused: false,
    }
}

/// {formatter} of {r#type}, {type} again: {kind}
#[derive(Display)]
pub struct Shadowing {
    /// Named like the formatter parameter.
    pub formatter: &'static str,
    /// A keyword, written raw.
    pub r#type: u8,
    /// A name outside ASCII.
    pub kind: char,
}

/// größe {größe}
#[derive(Display)]
pub struct Unicode {
    /// A name outside ASCII.
    pub größe: u8,
}

/// kept {kept}
#[derive(Display)]
pub struct Deprecated {
    /// Printed.
    pub kept: u8,
    /// Never printed.
    #[deprecated]
    pub old: u8,
}

/// first {0}, leading zeros {01}
#[derive(Display)]
pub struct DeprecatedTuple(
    /// Printed.
    pub u8,
    /// Printed through a position with a leading zero.
    pub u8,
    /// Never printed.
    #[deprecated]
    pub u8,
);

/// Variants with deprecated fields.
#[derive(Display)]
pub enum DeprecatedVariants {
    /// tuple {0}
    Tuple(u8, #[deprecated] u8),
    /// named {kept}
    Named {
        /// Printed.
        kept: u8,
        /// Never printed.
        #[deprecated]
        old: u8,
    },
}

// A tuple pattern binds a deprecated field without the lint: these take
// named fields, which it does fire on.

/// A deprecated field in the first variant only.
#[derive(Display)]
pub enum DeprecatedInFirst {
    /// first {kept}
    First {
        /// Printed.
        kept: u8,
        /// Never printed.
        #[deprecated]
        old: u8,
    },
    /// middle {0}
    Middle(u8),
    /// last
    Last,
}

/// A deprecated field in a middle variant only.
#[derive(Display)]
pub enum DeprecatedInMiddle {
    /// first {0}
    First(u8),
    /// middle {kept}
    Middle {
        /// Never printed.
        #[deprecated]
        old: u8,
        /// Printed.
        kept: u8,
    },
    /// last
    Last,
}

/// A deprecated field in the last variant only.
#[derive(Display)]
pub enum DeprecatedInLast {
    /// first
    First,
    /// middle {0}
    Middle(u8),
    /// last {kept}
    Last {
        /// Printed.
        kept: u8,
        /// Never printed.
        #[deprecated]
        old: u8,
    },
}

/// kept {kept}
#[derive(Display)]
pub struct DeprecatedFirstField {
    /// Never printed.
    #[deprecated]
    pub old: u8,
    /// Printed.
    pub kept: u8,
}

/// {0}
#[derive(Display)]
pub struct OnlyLifetime<'a>(pub &'a str);

/// {0} {1}
#[derive(Display)]
pub struct LifetimeAndType<'a, T>(pub &'a str, pub T);

/// {0} {1:?}
#[derive(Display)]
pub struct LifetimeAndConst<'a, const N: usize>(pub &'a str, pub [u8; N]);

/// Only a lifetime, in an enum.
#[derive(Display)]
pub enum OnlyLifetimeEnum<'a> {
    /// borrowed {0}
    Borrowed(&'a str),
    /// none
    Nothing,
}

/// Only a type parameter, in an enum.
#[derive(Display)]
pub enum OnlyTypeEnum<T> {
    /// held {0}
    Held(T),
    /// none
    Nothing,
}
