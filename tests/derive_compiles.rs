//! Undocumented items of every shape take the derive without an error and
//! without an implementation.
#![allow(dead_code)]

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
    Unit,
    Tuple(T, &'a str),
    Named { array: [T; N], #[allow(unused)] nested: Option<Box<Shapes<'a, T, N>>> },
}

#[derive(quillmark::Display)]
#[repr(u8)]
enum Discriminants {
    A = 1,
    B = 2 + 3,
    C = { 6 + 1 },
}

#[derive(quillmark::Display)]
enum TrailingComma {
    A(u8,),
    B { x: u8, },
}

macro_rules! generated {
    ($vis:vis struct $name:ident($t:ty); $evis:vis enum $ename:ident { $variant:ident($vt:ty) }) => {
        #[derive(quillmark::Display)]
        $vis struct $name($t);

        #[derive(quillmark::Display)]
        $evis enum $ename {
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

/// The derive must not implement anything for an undocumented item. The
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
    assert!(!has_display!(Shapes<'static, u8, 1>));
    assert!(!has_display!(Empty));
    assert!(!has_display!(FromMacro));
    assert!(!has_display!(EnumFromMacro));
}
