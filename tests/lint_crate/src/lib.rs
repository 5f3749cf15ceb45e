//! Every shape the derive accepts, under the strictest lint levels that a
//! user of the derive is likely to set.
#![no_std]
#![deny(warnings)]
#![deny(clippy::all)]
#![deny(
    rust_2018_idioms,
    unused_qualifications,
    unused_results,
    trivial_casts,
    trivial_numeric_casts,
    unsafe_code,
    unreachable_pub
)]

use core::fmt::Debug;
use core::marker::PhantomData;
use quillmark::Display;

/// {name} is {age:>3}
#[derive(Display)]
pub struct Named {
    name: &'static str,
    age: u32,
    unused: bool,
}

/// {0} {11}
#[derive(Display)]
pub struct Twelve(
    pub u8,
    pub u8,
    pub u8,
    pub u8,
    pub u8,
    pub u8,
    pub u8,
    pub u8,
    pub u8,
    pub u8,
    pub u8,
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
    Named { a: u8, b: u8 },
    /// empty parens
    Empty(),
    /// empty braces
    Blank {},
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
    pub name: &'a str,
    pub value: &'b T,
}

/// {data:?}
#[derive(Display)]
pub struct Const<const N: usize, T = u8> {
    pub data: [u8; N],
    pub tag: PhantomData<T>,
}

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
pub fn named(name: &'static str, age: u32) -> Named {
    Named {
        name,
        age,
        unused: false,
    }
}
