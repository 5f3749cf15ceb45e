/// Raw {r#type}
struct RawIdent {
    r#type: u8,
}
