// A misspelt name still fails at the message when the message and the
// fields come from different sides of a macro.
macro_rules! message_from_caller {
    ($named:literal, $tuple:literal) => {
        #[derive(quillmark::Display)]
        #[doc = $named]
        pub struct Named {
            pub path: u8,
        }

        #[derive(quillmark::Display)]
        #[doc = $tuple]
        pub struct Tuple(pub u8);
    };
}

message_from_caller!("{paht}", "{0} {zero}");

macro_rules! fields_from_caller {
    (#[$derive:meta] $field:ident) => {
        #[$derive]
        #[prefix_enum_doc_attributes]
        /// at {lien}
        pub enum Prefixed {
            /// {feild}
            Variant { $field: u8 },
        }
    };
}

fields_from_caller!(
    #[derive(quillmark::Display)]
    field
);

fn main() {}
