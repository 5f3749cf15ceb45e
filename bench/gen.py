#!/usr/bin/env python3
"""Generates a benchmark crate of N documented types in one of several flavours.

Every flavour declares the same types with the same doc comments and the same
`#[derive(Debug)]`; only the way `Display` is obtained differs:

  quillmark    #[derive(quillmark::Display)] reading the doc comments
  handwritten  the impls the derive generates, written out token for token
  noop         the handwritten impls plus a derive that expands to nothing
  thiserror    #[derive(thiserror::Error)] with #[error("...")]
  derive_more  #[derive(derive_more::Display)] with #[display(fmt = ...)]

Usage: gen.py --flavour F --types N --out DIR [--repo PATH]
"""

import argparse
import os
import re
import sys

FLAVOURS = ("quillmark", "handwritten", "noop", "thiserror", "derive_more")

# Shapes: ("named", [(field, type)]), ("tuple", [type]), ("unit", None).
# `where` is the clause that the derive infers: unbounded type parameters get
# `::core::fmt::Display`, bounded ones are left alone.
TEMPLATES = [
    dict(kind="struct", name="Connection", generics="", params="", where="",
         shape=("named", [("host", "String"), ("port", "u16"), ("attempts", "u32")]),
         doc=["Connection to {host}:{port} failed after {attempts} attempts"]),
    dict(kind="struct", name="Code", generics="", params="", where="",
         shape=("tuple", ["u32", "usize"]),
         doc=["Code {0:>8} at offset {1:#x}"]),
    dict(kind="struct", name="Timeout", generics="", params="", where="",
         shape=("unit", None),
         doc=["The operation timed out"]),
    dict(kind="enum", name="Storage", generics="", params="", where="",
         variants=[
             ("DiskFull", ("named", [("device", "String"), ("free", "u64")]),
              ["Disk full on {device}"]),
             ("Denied", ("tuple", ["String"]), ["Permission denied for {0:?}"]),
             ("Eof", ("unit", None), ["Unexpected end of input"]),
             ("Short", ("named", [("got", "usize"), ("expected", "usize")]),
              ["Read {got} bytes,", "expected {expected:>6}"]),
         ]),
    dict(kind="struct", name="Wrapped", generics="<T>", params="<T>",
         where="where T: ::core::fmt::Display",
         shape=("named", [("value", "T"), ("tag", "u8")]),
         doc=["Wrapped value: {value} (tag {tag})"]),
    dict(kind="struct", name="Inspect", generics="<T: Debug>", params="<T>", where="",
         shape=("tuple", ["T", "u32"]),
         doc=["Debug view {0:?} #{1}"]),
    dict(kind="enum", name="Parse", generics="<T>", params="<T>",
         where="where T: ::core::fmt::Display",
         variants=[
             ("Invalid", ("tuple", ["T", "usize"]), ["Invalid token {0} at {1}"]),
             ("Mismatch", ("named", [("expected", "&'static str"), ("found", "T")]),
              ["Expected {expected:?}, found {found}"]),
             ("End", ("unit", None), ["Unexpected end"]),
             ("Nested", ("named", [("inner", "String")]), ["Nested: {inner}"]),
             ("Depth", ("tuple", ["u32"]), ["Too deep ({0} levels)"]),
             ("Empty", ("unit", None), ["Empty input"]),
         ]),
    dict(kind="enum", name="Io", generics="<T: Debug>", params="<T>", where="",
         variants=[
             ("NotFound", ("named", [("path", "String")]), ["Not found: {path}"]),
             ("Payload", ("tuple", ["T"]), ["Bad payload {0:?}"]),
             ("Closed", ("unit", None), ["Closed"]),
             ("Retry", ("tuple", ["u64", "u8"]), ["Retry in {0:>4} ms", "({1} left)"]),
             ("Interrupted", ("named", [("signal", "i32"), ("payload", "T")]),
              ["Interrupted by {signal:?}"]),
         ]),
    dict(kind="enum", name="Level", generics="", params="", where="",
         variants=[
             ("Low", ("unit", None), ["Level low"]),
             ("Mid", ("tuple", ["u8"]), ["Level mid {0:>3}"]),
             ("High", ("named", [("value", "i64")]), ["Level high {value:+}"]),
         ]),
]

NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*|[0-9]+")


def message(doc):
    """Doc lines as the derive reads them: trimmed, joined with a space."""
    return " ".join(line.strip() for line in doc)


def expand(text):
    """`{name...}` and `{0...}` become `{...}` with the bindings as arguments."""
    out, args, pos = [], [], 0
    while True:
        brace = text.find("{", pos)
        if brace < 0:
            out.append(text[pos:])
            return "".join(out), args
        out.append(text[pos:brace + 1])
        pos = brace + 1
        if text.startswith("{", pos):
            out.append("{")
            pos += 1
            continue
        m = NAME.match(text, pos)
        if not m:
            raise ValueError(f"unsupported placeholder in {text!r}")
        name = m.group(0)
        args.append("_" + name if name[0].isdigit() else name)
        pos = m.end()


def bindings(shape):
    form, fields = shape
    if form == "named":
        return [f for f, _ in fields]
    if form == "tuple":
        return [f"_{i}" for i in range(len(fields))]
    return []


def fields_decl(shape, terminator):
    form, fields = shape
    if form == "named":
        body = ", ".join(f"{f}: {t}" for f, t in fields)
        return f" {{ {body} }}"
    if form == "tuple":
        return "(" + ", ".join(fields) + ")" + terminator
    return terminator


def pattern(shape, unit_binding):
    form, _ = shape
    names = ", ".join(bindings(shape))
    if form == "named":
        return f"{{ {names} }}"
    if form == "tuple":
        return f"({names})"
    return unit_binding


def write_call(doc):
    fmt, args = expand(message(doc))
    return "write!(formatter, " + ", ".join([f'"{fmt}"'] + args) + ")"


def doc_lines(doc, indent):
    return [f"{indent}/// {line}" for line in doc]


def peer_attr(flavour, doc):
    if flavour == "thiserror":
        return f'#[error("{message(doc)}")]'
    fmt, args = expand(message(doc))
    return "#[display(" + ", ".join([f'fmt = "{fmt}"'] + args) + ")]"


def derives(flavour):
    return {
        "quillmark": "#[derive(Debug, quillmark::Display)]",
        "handwritten": "#[derive(Debug)]",
        "noop": "#[derive(Debug, noop_derive::Noop)]",
        "thiserror": "#[derive(Debug, thiserror::Error)]",
        "derive_more": "#[derive(Debug, derive_more::Display)]",
    }[flavour]


def handwritten_impl(t, name):
    header = (f"impl{t['generics']} ::core::fmt::Display for {name}{t['params']}"
              + (f" {t['where']}" if t["where"] else ""))
    lines = [
        "#[allow(non_upper_case_globals, unused_attributes, unused_qualifications)]",
        "const _: () = {",
        f"    {header} {{",
        "        fn fmt(&self, formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {",
        "            #[allow(unused_variables, unused_assignments)]",
    ]
    if t["kind"] == "struct":
        shape = t["shape"]
        head = "_" if shape[0] == "unit" else "Self " + pattern(shape, "")
        head = head.replace("Self (", "Self(")
        lines.append(f"            let {head} = self;")
        lines.append(f"            {write_call(t['doc'])}")
    else:
        lines.append("            match self {")
        for vname, shape, doc in t["variants"]:
            pat = f"Self::{vname}" + {"named": " ", "tuple": "", "unit": ""}[shape[0]]
            pat += pattern(shape, "")
            lines.append(f"                {pat} => {{ {write_call(doc)} }},")
        lines.append("            }")
    lines += ["        }", "    }", "};"]
    return lines


def type_source(flavour, t, index):
    name = f"{t['name']}{index}"
    lines = []
    if t["kind"] == "struct":
        if flavour in ("thiserror", "derive_more"):
            lines += doc_lines(t["doc"], "")
            lines.append(derives(flavour))
            lines.append(peer_attr(flavour, t["doc"]))
        else:
            lines += doc_lines(t["doc"], "")
            lines.append(derives(flavour))
        lines.append(f"pub struct {name}{t['generics']}{fields_decl(t['shape'], ';')}")
    else:
        lines.append(derives(flavour))
        lines.append(f"pub enum {name}{t['generics']} {{")
        for vname, shape, doc in t["variants"]:
            lines += doc_lines(doc, "    ")
            if flavour in ("thiserror", "derive_more"):
                lines.append("    " + peer_attr(flavour, doc))
            lines.append(f"    {vname}{fields_decl(shape, '')},")
        lines.append("}")
    if flavour in ("handwritten", "noop"):
        lines += handwritten_impl(t, name)
    return "\n".join(lines) + "\n"


def lib_source(flavour, count):
    parts = [
        f"//! Generated by bench/gen.py: {count} types, flavour {flavour}.\n",
        "#![allow(dead_code)]\n",
        "use core::fmt::Debug;\n",
    ]
    for i in range(count):
        parts.append(type_source(flavour, TEMPLATES[i % len(TEMPLATES)], i))
    return "\n".join(parts)


def dependency(flavour, repo, packaged=None):
    """The manifest line of `flavour`'s dependency: quillmark and the noop
    derive from `repo`, or from `packaged` (bench/packaged.py) when given."""
    if packaged and flavour in ("quillmark", "noop"):
        return packaged.dependency("quillmark" if flavour == "quillmark" else "noop-derive")
    return {
        "quillmark": f'quillmark = {{ path = "{repo}" }}',
        "handwritten": "",
        "noop": f'noop-derive = {{ path = "{os.path.join(repo, "bench", "noop-derive")}" }}',
        "thiserror": 'thiserror = "1"',
        # Only the derive measured here, as a user who wants Display would ask.
        "derive_more": 'derive_more = { version = "0.99", default-features = false, '
                       'features = ["display"] }',
    }[flavour]


def manifest(name, deps):
    return (
        "[package]\n"
        f'name = "{name}"\n'
        'version = "0.0.0"\n'
        'edition = "2021"\n'
        "publish = false\n\n"
        "[lib]\n"
        'path = "src/lib.rs"\n\n'
        f"[dependencies]\n{deps}\n\n"
        "# A workspace of its own, whatever directory it is generated in.\n"
        "[workspace]\n"
    )


def write_if_changed(path, text):
    # Rewriting an unchanged file would make cargo rebuild for nothing.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def generate(flavour, count, out, repo, packaged=None):
    os.makedirs(os.path.join(out, "src"), exist_ok=True)
    name = f'bench-{flavour.replace("_", "-")}-{count}'
    write_if_changed(os.path.join(out, "Cargo.toml"),
                     manifest(name, dependency(flavour, repo, packaged)))
    write_if_changed(os.path.join(out, "src", "lib.rs"), lib_source(flavour, count))


# A small project that already derives with serde, as most projects that
# would add an error derive do: syn and its kin are built for serde anyway.
SERDE_TYPES = """use serde::{Deserialize, Serialize};

#[derive(Debug, Serialize, Deserialize)]
pub struct Config {
    pub name: String,
    pub port: u16,
    pub tags: Vec<String>,
    pub retries: Option<u32>,
}

#[derive(Debug, Serialize, Deserialize)]
pub enum Mode {
    Fast,
    Slow { delay_ms: u64 },
    Custom(String),
}
"""


def generate_serde(added, out, repo, packaged=None):
    """The serde project alone (`added` None) or with one type deriving
    `Display` through `added` (a flavour such as thiserror or quillmark)."""
    os.makedirs(os.path.join(out, "src"), exist_ok=True)
    deps = ['serde = { version = "1", features = ["derive"] }']
    parts = [f"//! Generated by bench/gen.py: a serde project, with {added or 'nothing'} added.\n",
             "#![allow(dead_code)]\n", SERDE_TYPES]
    if added:
        deps.append(dependency(added, repo, packaged))
        parts.append(type_source(added, TEMPLATES[0], 0))
    name = f"bench-serde-{added or 'base'}".replace("_", "-")
    write_if_changed(os.path.join(out, "Cargo.toml"), manifest(name, "\n".join(deps)))
    write_if_changed(os.path.join(out, "src", "lib.rs"), "\n".join(parts))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--flavour", choices=FLAVOURS, required=True)
    parser.add_argument("--types", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--repo", default=os.path.dirname(here))
    args = parser.parse_args(argv)
    generate(args.flavour, args.types, args.out, os.path.abspath(args.repo))


if __name__ == "__main__":
    main(sys.argv[1:])
