/// é{:q} {{:w}} {x::>8.*e}
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum Traits {
    /// 日本語 {0:é} 🎉 {0:a$.b$x?} {0:_q}
    Wide(u8),
    #[quillmark("ß {0:}>5} {0: q} {0:#?} {}")]
    Override(u8),
    /// {nme:🎉} {0:?x} }
    Fault(u8),
}
