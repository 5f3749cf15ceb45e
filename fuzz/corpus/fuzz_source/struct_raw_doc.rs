#[doc = r#"Raw "text" {name}"#]
struct Raw {
    name: &'static str,
}
