/// trailing
struct Trailing;
fn extra() {}
