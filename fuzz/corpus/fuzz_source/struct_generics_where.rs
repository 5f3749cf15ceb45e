/// Wrapper around {inner}
struct Wrapper<'a, T, U: Clone, const N: usize>
where
    T: 'a,
    for<'b> U: Fn(&'b T) -> U,
{
    inner: &'a [T; N],
    other: U,
}
