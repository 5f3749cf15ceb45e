//! Compile-fail snapshots: the messages and the places where the compiler
//! shows them. Regenerate with `TRYBUILD=overwrite scripts/cargo.sh test --test ui`
//! and read the new `.stderr` files before committing them.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/*.rs");
}
