//! Compile-fail snapshots of the derive's own diagnostics: errors at the
//! enum or variant at fault, aborts with their messages, and the compiler's
//! own errors for names a message makes up. Regenerate with
//! `TRYBUILD=overwrite scripts/cargo.sh test --test ui_derive` and read the
//! new `.stderr` files before committing them.

#[test]
fn ui_derive() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/derive/*.rs");
}
