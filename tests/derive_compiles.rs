//! Items of every shape go through the parser and the generators and come
//! out as code that compiles. Structs stay undocumented, so they get no
//! implementation; an enum with variants must document them, so its
//! variants carry plain messages.
#![allow(dead_code)]
// The items are written as the parser has to accept them, not as rustfmt
// would write them (a trailing `,` before `;`, stacked derives, `pub(in crate)`).
#![cfg_attr(any(), rustfmt::skip)]

use core::fmt::Debug;
use core::marker::PhantomData;

#[derive(quillmark::Display)]
struct Unit;

#[derive(quillmark::Display)]
struct EmptyNamed {}

#[derive(quillmark::Display)]
struct EmptyTuple();

#[derive(quillmark::Display)]
pub struct Named {
    pub a: u8,
    pub(crate) b: String,
    c: Vec<Option<(i32, &'static str)>>,
}

#[derive(quillmark::Display)]
pub(crate) struct Tuple(pub u8, pub(self) String, [u8; 4]);

#[derive(quillmark::Display)]
struct Lifetimes<'a, 'b: 'a, T: 'a + ?Sized> {
    a: &'a T,
    b: &'b str,
}

#[derive(quillmark::Display)]
struct Bounds<T: Clone + Debug, U: Iterator<Item = T>, V = u8> {
    t: T,
    u: U,
    v: V,
}

#[derive(quillmark::Display)]
struct Consts<T, const N: usize, const M: bool = true>([T; N]);

#[derive(quillmark::Display)]
struct Where<T, U>(T, U)
where
    T: Clone,
    U: Debug + ?Sized,
    for<'x> &'x T: IntoIterator;

#[derive(quillmark::Display)]
struct WhereTrailingComma<T>(T)
where
    T: Clone,;

#[derive(quillmark::Display)]
#[derive(Debug, Clone)]
#[repr(C)]
#[must_use]
struct Attributes {
    #[allow(unused)]
    field: u32,
}

#[derive(quillmark::Display)]
struct Phantom<T>(PhantomData<fn() -> T>);

#[derive(quillmark::Display)]
struct RawNames {
    r#type: u8,
    r#match: u8,
}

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
        #[derive(quillmark::Display)]
        $vis struct $name<T> where T: Clone {
            $($field: $t,)*
            generic: T,
        }
    };
}

generated_named!(pub NamedFromMacro { a: u8, b: Option<String>, });

mod nested {
    #[derive(quillmark::Display)]
    pub(super) struct InModule(pub(super) u8);
}

/// The derive must not implement anything for an undocumented struct. The
/// probe's method resolves through `Display` when an impl exists and falls
/// back to the reference impl otherwise.
#[test]
fn undocumented_items_get_no_display() {
    struct Probe<T>(PhantomData<T>);
    trait ViaDisplay {
        fn has_display(&self) -> bool {
            true
        }
    }
    impl<T: core::fmt::Display> ViaDisplay for Probe<T> {}
    trait ViaNothing {
        fn has_display(&self) -> bool {
            false
        }
    }
    impl<T> ViaNothing for &Probe<T> {}
    macro_rules! has_display {
        ($t:ty) => {
            (&Probe::<$t>(PhantomData)).has_display()
        };
    }

    assert!(has_display!(String), "the probe itself must see a Display impl");
    assert!(!has_display!(Unit));
    assert!(!has_display!(Named));
    assert!(!has_display!(Tuple));
    assert!(!has_display!(FromMacro));
    assert!(!has_display!(NamedFromMacro<u8>));
    assert!(!has_display!(nested::InModule));
    // An enum without variants is implemented even undocumented: nothing can
    // call it.
    assert!(has_display!(Empty));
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
