
struct Undocumented {
    a: u8,
}
