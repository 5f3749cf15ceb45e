
enum Undocumented {
    /// one
    One,
    Two,
    /// three
    Three(),
    Four {},
}
