#[doc(hidden)]
struct BadDoc;
