//! Generic items: a type parameter without any trait bound is required to
//! implement `Display`; one with a bound of its own is left alone.
#![allow(dead_code)]

use core::fmt::Debug;
use core::marker::PhantomData;
use quillmark::Display;

#[derive(Display)]
/// <{0}>
struct W<T>(T);

#[derive(Display)]
/// {0:?}
struct Bounded<T: Debug>(T);

#[derive(Display)]
/// {0} with {1:?}
struct NewPredicate<T, U>(T, U)
where
    U: Debug;

#[derive(Display)]
/// extended {0}
struct Extended<T>(T)
where
    T: 'static;

#[derive(Display)]
/// {name}={value}
struct Borrowed<'a, T> {
    name: &'a str,
    value: &'a T,
}

#[derive(Display)]
/// {data:?}
struct Array<const N: usize> {
    data: [u8; N],
}

#[derive(Display)]
/// {0}
struct Defaulted<T = u8, const N: usize = 2>(T);

#[derive(Display)]
enum Either<L, R: Debug> {
    /// left {0}
    Left(L),
    /// right {0:?}
    Right(R),
}

#[derive(Display)]
/// tagged {id}
struct Tagged<T> {
    id: u32,
    tag: PhantomData<T>,
}

#[derive(Debug)]
struct NotDisplay;

#[test]
fn unbounded_parameters_print_through_display() {
    assert_eq!(W("text").to_string(), "<text>");
    assert_eq!(W(W(3)).to_string(), "<<3>>");
    assert_eq!(Extended(1.5).to_string(), "extended 1.5");
    assert_eq!(NewPredicate('a', vec![1]).to_string(), "a with [1]");
    let value = 10;
    let borrowed = Borrowed {
        name: "x",
        value: &value,
    };
    assert_eq!(borrowed.to_string(), "x=10");
    assert_eq!(Defaulted::<u8>(4).to_string(), "4");
}

#[test]
fn bounded_and_const_parameters_need_no_display() {
    // `Vec` has no Display: these only compile if no bound was added for a
    // parameter that already carries one.
    assert_eq!(Bounded(vec![1, 2]).to_string(), "[1, 2]");
    assert_eq!(Either::<u8, Vec<u8>>::Right(vec![]).to_string(), "right []");
    assert_eq!(Either::<u8, Vec<u8>>::Left(1).to_string(), "left 1");
    assert_eq!(Array { data: [1, 2, 3] }.to_string(), "[1, 2, 3]");
}

/// The probe's method resolves through `Display` when an impl exists and
/// falls back to the reference impl otherwise.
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

#[test]
fn the_inferred_bound_is_on_the_impl() {
    assert!(has_display!(W<u8>));
    assert!(!has_display!(W<NotDisplay>));
    // The rule looks at bounds, not at use: an unused parameter is bounded too.
    assert!(has_display!(Tagged<u8>));
    assert!(!has_display!(Tagged<NotDisplay>));
    assert!(!has_display!(NewPredicate<NotDisplay, u8>));
    assert!(has_display!(NewPredicate<u8, NotDisplay>));
    assert!(has_display!(Bounded<NotDisplay>));
}
