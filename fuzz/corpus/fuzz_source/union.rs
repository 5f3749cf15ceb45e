/// A union
union Bits {
    i: u32,
    f: f32,
}
