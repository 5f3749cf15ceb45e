#[doc = "Escapes \" \\ \n \u{1F600} {{literal}}"]
struct Escapes;
