/// Tuple {0}
struct Gen<T: ?Sized, U = Vec<T>>(Box<T>, U) where U: Default,;
