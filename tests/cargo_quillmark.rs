//! `cargo quillmark` as editors and CI read it: every line of its JSON
//! output through `cargo_metadata`'s message parser, and the README's
//! rust-analyzer command run as written. The subcommand is built with the
//! `cli` feature only.
#![cfg(feature = "cli")]

use cargo_metadata::diagnostic::{Applicability, DiagnosticLevel};
use cargo_metadata::{CompilerMessage, Message};
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

fn fixture(name: &str) -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("tests/cli/fixtures/crates")
        .join(name)
}

fn cargo_quillmark(dir: &Path, args: &[&str]) -> Output {
    Command::new(env!("CARGO_BIN_EXE_cargo-quillmark"))
        .arg("quillmark")
        .args(args)
        .current_dir(dir)
        .env_remove("CARGO_TERM_COLOR")
        .output()
        .expect("cargo-quillmark runs")
}

/// Every line parsed as a message; a line that the parser does not take
/// as one of its messages fails the test.
fn messages(stdout: &[u8]) -> Vec<Message> {
    Message::parse_stream(stdout)
        .map(|m| match m.expect("readable output") {
            Message::TextLine(line) => panic!("not a cargo message: {line}"),
            m => m,
        })
        .collect()
}

fn compiler_messages(all: &[Message]) -> Vec<&CompilerMessage> {
    all.iter()
        .filter_map(|m| match m {
            Message::CompilerMessage(c) => Some(c),
            _ => None,
        })
        .collect()
}

#[test]
fn json_messages_cover_exactly_the_wrong_characters() {
    let dir = fixture("mistakes");
    let out = cargo_quillmark(&dir, &["--message-format=json"]);
    assert_eq!(out.status.code(), Some(101));
    let source = std::fs::read_to_string(dir.join("src/lib.rs")).unwrap();
    let all = messages(&out.stdout);
    match all.last() {
        Some(Message::BuildFinished(f)) => assert!(!f.success),
        other => panic!("the stream ends with {other:?}"),
    }
    let found = compiler_messages(&all);

    use Applicability::*;
    use DiagnosticLevel::*;
    // The primary span of each mistake: the characters that are wrong, the
    // line, the columns in characters (the first line has three characters
    // of two bytes before its placeholder) and the suggested replacement.
    type Mistake = (
        DiagnosticLevel,
        &'static str,
        usize,
        usize,
        usize,
        Option<(&'static str, Applicability)>,
    );
    #[rustfmt::skip]
    let expected: &[Mistake] = &[
        (Error, "nme", 4, 16, 19, Some(("name", MaybeIncorrect))),
        (Error, "type", 11, 11, 15, None),
        (Error, "2", 17, 14, 15, None),
        (Error, "{}", 21, 10, 12, None),
        (Error, ">", 27, 16, 17, None),
        (Error, "h", 31, 14, 15, None),
        (Error, "q", 35, 14, 15, None),
        (Warning, "quillmark", 39, 3, 12, None),
        (Error, "B", 47, 5, 6, None),
    ];
    assert_eq!(found.len(), expected.len(), "one message per mistake");
    for (m, &(level, text, line, from, to, ref fix)) in found.iter().zip(expected) {
        let d = &m.message;
        assert_eq!(d.level, level, "{}", d.message);
        assert_eq!(m.target.name, "mistakes");
        assert!(
            m.package_id.repr.ends_with("#0.1.0"),
            "{}",
            m.package_id.repr
        );
        let span = d
            .spans
            .iter()
            .find(|s| s.is_primary)
            .expect("a primary span");
        assert_eq!(span.file_name, "src/lib.rs");
        let bytes = &source[span.byte_start as usize..span.byte_end as usize];
        assert_eq!(bytes, text, "{}", d.message);
        let place = (
            span.line_start,
            span.line_end,
            span.column_start,
            span.column_end,
        );
        assert_eq!(place, (line, line, from, to), "{}", d.message);
        assert_eq!(span.text[0].highlight_start, from);
        assert_eq!(span.text[0].highlight_end, to);
        let offered: Vec<_> = d
            .children
            .iter()
            .flat_map(|c| &c.spans)
            .filter_map(|s| {
                let replacement = s.suggested_replacement.as_deref()?;
                let applicability = s.suggestion_applicability.clone()?;
                assert_eq!((s.byte_start, s.byte_end), (span.byte_start, span.byte_end));
                Some((replacement, applicability))
            })
            .collect();
        assert_eq!(
            offered,
            fix.iter().cloned().collect::<Vec<_>>(),
            "{}",
            d.message
        );
    }

    // What the human format prints is the messages' rendered texts, in order.
    let human = cargo_quillmark(&dir, &[]);
    assert_eq!(human.status.code(), Some(101));
    assert!(human.stdout.is_empty());
    let rendered: String = found
        .iter()
        .map(|m| m.message.rendered.clone().unwrap())
        .collect();
    assert_eq!(String::from_utf8(human.stderr).unwrap(), rendered);
}

#[test]
fn a_clean_package_prints_nothing_and_succeeds() {
    let dir = fixture("clean");
    let human = cargo_quillmark(&dir.join("src"), &[]);
    assert_eq!(human.status.code(), Some(0));
    assert!(human.stdout.is_empty() && human.stderr.is_empty());
    let json = cargo_quillmark(&dir, &["--message-format", "json-diagnostic-rendered-ansi"]);
    assert_eq!(json.status.code(), Some(0));
    match messages(&json.stdout).as_slice() {
        [Message::BuildFinished(f)] => assert!(f.success),
        other => panic!("{other:?}"),
    }
}

/// The command of the README's rust-analyzer settings, as written there.
fn readme_override_command() -> Vec<String> {
    let readme = include_str!("../README.md");
    let key = "\"rust-analyzer.check.overrideCommand\"";
    let at = readme
        .find(key)
        .expect("the README gives the override command");
    let block = &readme[readme[..at].rfind("```json").unwrap() + "```json".len()..];
    let block = &block[..block.find("```").unwrap()];
    let settings: serde_json::Value = serde_json::from_str(block).expect("the settings are JSON");
    settings["rust-analyzer.check.overrideCommand"]
        .as_array()
        .unwrap()
        .iter()
        .map(|w| w.as_str().unwrap().to_owned())
        .collect()
}

#[test]
fn the_readme_editor_command_gives_only_cargo_messages() {
    let command = readme_override_command();
    let bin = Path::new(env!("CARGO_BIN_EXE_cargo-quillmark"))
        .parent()
        .unwrap()
        .to_owned();
    let path = std::env::join_paths(
        std::iter::once(bin).chain(std::env::split_paths(&std::env::var_os("PATH").unwrap())),
    )
    .unwrap();
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("editor-command");
    // rust-analyzer runs it in the workspace root.
    let out = Command::new(&command[0])
        .args(&command[1..])
        .current_dir(fixture("mistakes"))
        .env("PATH", path)
        .env("CARGO_TARGET_DIR", &target)
        .env("CARGO_BUILD_JOBS", "2")
        .env_remove("CARGO_TERM_COLOR")
        .output()
        .expect("the override command runs");
    let stderr = String::from_utf8_lossy(&out.stderr);
    let all = messages(&out.stdout);
    let found = compiler_messages(&all);
    let spans = |m: &&&CompilerMessage| {
        let s = m.message.spans.iter().find(|s| s.is_primary).cloned();
        s.map(|s| (s.line_start, s.column_start, s.column_end))
    };
    // The derive's own error covers the whole doc comment; the check's, the
    // trait.
    let unknown_trait: Vec<_> = found
        .iter()
        .filter(|m| m.message.message == "unknown format trait `q`")
        .filter_map(|m| spans(&m))
        .collect();
    assert!(
        unknown_trait.contains(&(35, 14, 15)),
        "{unknown_trait:?}\n{stderr}"
    );
    assert!(
        unknown_trait.contains(&(35, 1, 16)),
        "{unknown_trait:?}\n{stderr}"
    );
    let finished = all
        .iter()
        .filter(|m| matches!(m, Message::BuildFinished(_)))
        .count();
    assert_eq!(finished, 2, "both commands ran to their end\n{stderr}");
}

/// The problem matcher of the README's CI step, as written there.
fn readme_problem_matcher() -> serde_json::Value {
    let readme = include_str!("../README.md");
    let at = readme
        .find("\"problemMatcher\"")
        .expect("the README gives a problem matcher");
    let start = readme[..at].rfind("<<'EOF'\n").unwrap() + "<<'EOF'\n".len();
    let end = start + readme[start..].find("\n    EOF").unwrap();
    serde_json::from_str(&readme[start..end]).expect("the matcher is JSON")
}

#[test]
fn the_readme_ci_matcher_annotates_each_mistake_at_its_character() {
    let matcher = readme_problem_matcher();
    let pattern = &matcher["problemMatcher"][0]["pattern"][0];
    let regex = regex::Regex::new(pattern["regexp"].as_str().unwrap()).unwrap();
    let group = |name: &str| pattern[name].as_u64().unwrap() as usize;
    let dir = fixture("mistakes");
    let short = cargo_quillmark(&dir, &["--message-format", "short"]);
    assert_eq!(short.status.code(), Some(101), "the step fails the job");
    let json = cargo_quillmark(&dir, &["--message-format", "json"]);
    let all = messages(&json.stdout);
    let found = compiler_messages(&all);
    let stderr = String::from_utf8(short.stderr).unwrap();
    let lines: Vec<&str> = stderr.lines().collect();
    assert_eq!(lines.len(), found.len(), "{stderr}");
    for (line, m) in lines.iter().zip(found) {
        let caps = regex
            .captures(line)
            .unwrap_or_else(|| panic!("unmatched: {line}"));
        let span = m.message.spans.iter().find(|s| s.is_primary).unwrap();
        let annotation = (
            &caps[group("file")],
            caps[group("line")].parse::<usize>().unwrap(),
            caps[group("column")].parse::<usize>().unwrap(),
            &caps[group("severity")],
        );
        let level = format!("{:?}", m.message.level).to_lowercase();
        let at = (span.file_name.as_str(), span.line_start, span.column_start);
        assert_eq!(annotation, (at.0, at.1, at.2, level.as_str()), "{line}");
        assert!(caps[group("message")].starts_with(&m.message.message));
    }
}

/// Whether the diagnostics are coloured when standard error is a terminal,
/// under the given variables; `None` where util-linux's `script`, which
/// gives the command a terminal, is missing.
fn coloured_on_a_terminal(vars: &[(&str, &str)], args: &str) -> Option<bool> {
    let command = format!("{} quillmark {args}", env!("CARGO_BIN_EXE_cargo-quillmark"));
    let mut script = Command::new("script");
    script.args(["-qec", &command, "/dev/null"]);
    script.current_dir(fixture("mistakes"));
    for name in ["CARGO_TERM_COLOR", "NO_COLOR", "TERM"] {
        script.env_remove(name);
    }
    script.envs(vars.iter().copied());
    let out = script.output().ok()?;
    assert_eq!(out.status.code(), Some(101), "{out:?}");
    assert!(String::from_utf8_lossy(&out.stdout).contains("cannot find value `nme`"));
    Some(out.stdout.contains(&0x1b))
}

#[test]
fn colours_follow_the_terminal_and_the_variables() {
    // The variables, the options, and whether the output is coloured.
    type Case = (&'static [(&'static str, &'static str)], &'static str, bool);
    let cases: &[Case] = &[
        (&[], "", true),
        (&[("NO_COLOR", "1")], "", false),
        (&[("NO_COLOR", "")], "", true),
        (&[("TERM", "dumb")], "", false),
        (&[("CARGO_TERM_COLOR", "never")], "", false),
        (&[("NO_COLOR", "1")], "--color always", true),
        (&[("CARGO_TERM_COLOR", "never")], "--color=auto", true),
    ];
    for &(vars, args, expected) in cases {
        match coloured_on_a_terminal(vars, args) {
            Some(coloured) => assert_eq!(coloured, expected, "{vars:?} {args}"),
            None => return eprintln!("skipped: `script` is not installed"),
        }
    }
}

/// A manifest nested far deeper than any stack would take, as a generated
/// file may be: refused at the level where cargo stops, with its message,
/// its file and its line, where it once overflowed the stack (status 134).
#[test]
fn a_manifest_nested_beyond_cargos_limit_is_refused_at_its_line() {
    let dir = std::env::temp_dir().join(format!("qm-deep-manifest-{}", std::process::id()));
    std::fs::create_dir_all(dir.join("src")).unwrap();
    let depth = 40_000;
    let nested = format!("{}1{}", "{ a = ".repeat(depth), " }".repeat(depth));
    let manifest = format!(
        "[package]\nname = \"deep\"\nversion = \"0.1.0\"\n\n[package.metadata]\nx = {nested}\n\n[workspace]\n"
    );
    std::fs::write(dir.join("Cargo.toml"), manifest).unwrap();
    std::fs::write(dir.join("src/lib.rs"), "").unwrap();
    let out = cargo_quillmark(&dir, &[]);
    std::fs::remove_dir_all(&dir).unwrap();
    let stderr = String::from_utf8_lossy(&out.stderr);
    assert_eq!(out.status.code(), Some(101), "{stderr}");
    // The 81st opening brace: after `x = ` and 80 times `{ a = `.
    let column = 4 + 6 * 80 + 1;
    assert!(
        stderr.starts_with(&format!(
            "error: cannot recurse further; max recursion depth met\n --> Cargo.toml:6:{column}\n"
        )),
        "{stderr}"
    );
}
