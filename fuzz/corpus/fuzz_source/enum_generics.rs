/// {}
enum Gen<T, E: core::fmt::Debug> where T: Clone {
    /// ok {0}
    Ok(T),
    /// err {0:?}
    Err(E),
}
