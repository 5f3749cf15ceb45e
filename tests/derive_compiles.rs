//! Items of every shape go through the parser and the generators and come
//! out as code that compiles. Every struct and variant carries a plain
//! message, its own name.
#![allow(dead_code)]
// The items are written as the parser has to accept them, not as rustfmt
// would write them (a trailing `,` before `;`, stacked derives, `pub(in crate)`).
#![cfg_attr(any(), rustfmt::skip)]

use core::fmt::Debug;
use core::marker::PhantomData;

/// Unit
#[derive(quillmark::Display)]
struct Unit;

/// EmptyNamed
#[derive(quillmark::Display)]
struct EmptyNamed {}

/// EmptyTuple
#[derive(quillmark::Display)]
struct EmptyTuple();

/// Named
#[derive(quillmark::Display)]
pub struct Named {
    pub a: u8,
    pub(crate) b: String,
    c: Vec<Option<(i32, &'static str)>>,
}

/// Tuple
#[derive(quillmark::Display)]
pub(crate) struct Tuple(pub u8, pub(self) String, [u8; 4]);

/// Lifetimes
#[derive(quillmark::Display)]
struct Lifetimes<'a, 'b: 'a, T: 'a + ?Sized> {
    a: &'a T,
    b: &'b str,
}

/// Bounds
#[derive(quillmark::Display)]
struct Bounds<T: Clone + Debug, U: Iterator<Item = T>, V = u8> {
    t: T,
    u: U,
    v: V,
}

/// Consts
#[derive(quillmark::Display)]
struct Consts<T, const N: usize, const M: bool = true>([T; N]);

/// Where
#[derive(quillmark::Display)]
struct Where<T, U>(T, U)
where
    T: Clone,
    U: Debug + ?Sized,
    for<'x> &'x T: IntoIterator;

/// WhereTrailingComma
#[derive(quillmark::Display)]
struct WhereTrailingComma<T>(T)
where
    T: Clone,;

/// Attributes
#[derive(quillmark::Display)]
#[derive(Debug, Clone)]
#[repr(C)]
#[must_use]
struct Attributes {
    #[allow(unused)]
    field: u32,
}

/// Phantom
#[derive(quillmark::Display)]
struct Phantom<T>(PhantomData<fn() -> T>);

/// RawNames
#[derive(quillmark::Display)]
struct RawNames {
    r#type: u8,
    r#match: u8,
}

/// PathVisibility
#[derive(quillmark::Display)]
pub(in crate) struct PathVisibility;

#[derive(quillmark::Display)]
enum Empty {}

#[derive(quillmark::Display)]
pub enum Shapes<'a, T: Clone, const N: usize>
where
    T: Debug,
{
    /// unit
    Unit,
    /// tuple
    Tuple(T, &'a str),
    /// named
    Named { array: [T; N], #[allow(unused)] nested: Option<Box<Shapes<'a, T, N>>> },
}

#[derive(quillmark::Display)]
#[repr(u8)]
enum Discriminants {
    /// a
    A = 1,
    /// b
    B = 2 + 3,
    /// c
    C = { 6 + 1 },
}

#[derive(quillmark::Display)]
enum TrailingComma {
    /// a
    A(u8,),
    /// b
    B { x: u8, },
}

macro_rules! generated {
    ($vis:vis struct $name:ident($t:ty); $evis:vis enum $ename:ident { $variant:ident($vt:ty) }) => {
        /// name
        #[derive(quillmark::Display)]
        $vis struct $name($t);

        #[derive(quillmark::Display)]
        $evis enum $ename {
            /// only
            $variant($vt),
        }
    };
}

generated!(pub struct FromMacro(Vec<u8>); pub(crate) enum EnumFromMacro { Only(&'static str) });

macro_rules! generated_named {
    ($vis:vis $name:ident { $($field:ident: $t:ty),* $(,)? }) => {
        /// name
        #[derive(quillmark::Display)]
        $vis struct $name<T> where T: Clone {
            $($field: $t,)*
            generic: T,
        }
    };
}

generated_named!(pub NamedFromMacro { a: u8, b: Option<String>, });

mod nested {
    /// InModule
    #[derive(quillmark::Display)]
    pub(super) struct InModule(pub(super) u8);
}

#[test]
fn structs_of_every_shape_print_their_messages() {
    assert_eq!(Unit.to_string(), "Unit");
    assert_eq!(EmptyTuple().to_string(), "EmptyTuple");
    assert_eq!(Tuple(1, String::new(), [0; 4]).to_string(), "Tuple");
    assert_eq!(FromMacro(Vec::new()).to_string(), "name");
    assert_eq!(nested::InModule(1).to_string(), "InModule");
    assert_eq!(PathVisibility.to_string(), "PathVisibility");
}

#[test]
fn enums_of_every_shape_print_their_variant_messages() {
    let shapes: [(Shapes<'static, u8, 1>, &str); 3] = [
        (Shapes::Unit, "unit"),
        (Shapes::Tuple(1, "x"), "tuple"),
        (Shapes::Named { array: [1], nested: None }, "named"),
    ];
    for (value, expected) in shapes {
        assert_eq!(value.to_string(), expected);
    }
    assert_eq!(Discriminants::B.to_string(), "b");
    assert_eq!(TrailingComma::B { x: 0 }.to_string(), "b");
    assert_eq!(EnumFromMacro::Only("").to_string(), "only");
}
