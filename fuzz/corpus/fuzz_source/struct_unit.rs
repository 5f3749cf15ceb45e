/// Hello, world
struct Unit;
