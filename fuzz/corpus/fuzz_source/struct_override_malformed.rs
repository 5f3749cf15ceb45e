#[quillmark = "wrong"]
struct BadOverride;
