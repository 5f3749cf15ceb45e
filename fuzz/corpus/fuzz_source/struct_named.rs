/// Point at {x}, {y:?}
pub struct Point {
    x: i32,
    pub y: f64,
}
