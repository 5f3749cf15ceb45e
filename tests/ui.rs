//! Compile-fail snapshots of the derive's diagnostics: the messages and the
//! places where the compiler shows them. `tests/ui/` holds the unions,
//! `tests/ui/derive/` the rest: errors at the enum or variant at fault (one
//! per variant, in declaration order), messages naming an unknown format
//! trait, aborts with their messages, the compiler's own errors for names a
//! message makes up and for fields that lack the trait a placeholder asks
//! for, shown at the message, the module's other errors reported beside the
//! derive's, and the compiler's lint against text-direction characters at
//! the user's line only. One harness, so that trybuild builds them all in
//! one run. Regenerate with `TRYBUILD=overwrite scripts/cargo.sh test --test
//! ui` and read the new `.stderr` files before committing them.

#[test]
fn ui() {
    let t = trybuild::TestCases::new();
    t.compile_fail("tests/ui/*.rs");
    t.compile_fail("tests/ui/derive/*.rs");
}
