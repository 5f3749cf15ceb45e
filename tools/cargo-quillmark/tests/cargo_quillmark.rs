//! `cargo quillmark` as editors and CI read it: every line of its JSON
//! output through `cargo_metadata`'s message parser, and the package
//! README's editor commands and CI step run as written.

use cargo_metadata::diagnostic::{Applicability, DiagnosticLevel};
use cargo_metadata::{CompilerMessage, Message};
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

fn fixture(name: &str) -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR"))
        .join("../../tests/cli/fixtures/crates")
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

/// The package README's block of the given language that holds `key`.
fn readme_block(language: &str, key: &str) -> &'static str {
    let readme = include_str!("../README.md");
    let fence = format!("```{language}\n");
    let at = readme.find(key).expect("the README gives the recipe");
    let start = readme[..at].rfind(&fence).unwrap() + fence.len();
    &readme[start..start + readme[start..].find("```").unwrap()]
}

/// The quoted words of the list after `key` in an editor's settings.
fn quoted_words(block: &str, key: &str) -> Vec<String> {
    let after = &block[block.find(key).unwrap() + key.len()..];
    let list = &after[..after.find([']', '}']).unwrap()];
    regex::Regex::new(r#""([^"]*)""#)
        .unwrap()
        .captures_iter(list)
        .map(|c| c[1].to_owned())
        .collect()
}

/// The PATH with the directory of the built cargo-quillmark first.
fn path_with_tool() -> std::ffi::OsString {
    let bin = Path::new(env!("CARGO_BIN_EXE_cargo-quillmark"))
        .parent()
        .unwrap()
        .to_owned();
    std::env::join_paths(
        std::iter::once(bin).chain(std::env::split_paths(&std::env::var_os("PATH").unwrap())),
    )
    .unwrap()
}

/// The mistakes of the fixture `check_types`, as error_places gives them.
fn check_types_places() -> Vec<Place> {
    let mut places = vec![
        ("src/lib.rs".into(), "{key:?}".into(), 7, 5),
        ("src/lib.rs".into(), "grösse".into(), 13, 12),
        ("src/lib.rs".into(), "hoehe".into(), 20, 17),
        (
            "src/lib.rs".into(),
            "/// two {a} and {b}: both fit, so rustc's own span stays".into(),
            28,
            1,
        ),
        // A suggestion over the whole line goes onto the name with it.
        ("src/lib.rs".into(), "size".into(), 35, 12),
        // A message that a macro made stays where rustc put it.
        (
            "src/lib.rs".into(),
            "/// made by a macro: {sise}".into(),
            48,
            5,
        ),
        ("src/main.rs".into(), "nme".into(), 3, 14),
    ];
    places.sort();
    places
}

#[test]
fn the_readme_editor_commands_give_each_mistake_once() {
    let code = readme_block("json", "\"rust-analyzer.check.overrideCommand\"");
    let settings: serde_json::Value = serde_json::from_str(code).expect("the settings are JSON");
    let command: Vec<String> = settings["rust-analyzer.check.overrideCommand"]
        .as_array()
        .unwrap()
        .iter()
        .map(|w| w.as_str().unwrap().to_owned())
        .collect();
    // Neovim's and Helix's say the same.
    let neovim = readme_block("lua", "overrideCommand = {");
    assert_eq!(quoted_words(neovim, "overrideCommand = "), command);
    let helix = readme_block("toml", "[language-server.rust-analyzer.config.check]");
    assert_eq!(quoted_words(helix, "overrideCommand = "), command);

    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("check");
    let dir = fixture("check_types");
    // rust-analyzer runs it in the workspace root.
    let out = Command::new(&command[0])
        .args(&command[1..])
        .current_dir(&dir)
        .env("PATH", path_with_tool())
        .env("CARGO_TARGET_DIR", &target)
        .env("CARGO_BUILD_JOBS", "2")
        .env_remove("CARGO_TERM_COLOR")
        .output()
        .expect("the override command runs");
    let stderr = String::from_utf8_lossy(&out.stderr);
    let all = messages(&out.stdout);
    let found = compiler_messages(&all);
    assert_eq!(error_places(&dir, &found), check_types_places(), "{stderr}");
    let finished = all
        .iter()
        .filter(|m| matches!(m, Message::BuildFinished(_)))
        .count();
    assert_eq!(finished, 1, "{stderr}");
}

#[test]
fn the_readme_ci_step_annotates_each_mistake_at_its_character() {
    let step = readme_block("yaml", "\"problemMatcher\"");
    let run = &step[step.find("run: |\n").unwrap() + "run: |\n".len()..];
    let script: String = run
        .lines()
        .map(|l| l.strip_prefix("    ").unwrap_or(l))
        .skip_while(|l| !l.starts_with("cargo install"))
        .skip(1)
        .map(|l| format!("{l}\n"))
        .collect();
    let runner_temp = Path::new(env!("CARGO_TARGET_TMPDIR")).join("runner-temp");
    std::fs::create_dir_all(&runner_temp).unwrap();
    let dir = fixture("check_types");
    let out = Command::new("sh")
        .args(["-c", &script])
        .current_dir(&dir)
        .env("RUNNER_TEMP", &runner_temp)
        .env("PATH", path_with_tool())
        .env(
            "CARGO_TARGET_DIR",
            Path::new(env!("CARGO_TARGET_TMPDIR")).join("check"),
        )
        .env("CARGO_BUILD_JOBS", "2")
        .env_remove("CARGO_TERM_COLOR")
        .output()
        .expect("the step runs");
    assert_eq!(out.status.code(), Some(101), "the step fails the job");
    let stdout = String::from_utf8(out.stdout).unwrap();
    let matcher_file = runner_temp.join("quillmark.json");
    assert_eq!(
        stdout.trim(),
        format!("::add-matcher::{}", matcher_file.display())
    );
    let matcher: serde_json::Value =
        serde_json::from_str(&std::fs::read_to_string(&matcher_file).unwrap())
            .expect("the matcher is JSON");
    let pattern = &matcher["problemMatcher"][0]["pattern"][0];
    let regex = regex::Regex::new(pattern["regexp"].as_str().unwrap()).unwrap();
    let group = |name: &str| pattern[name].as_u64().unwrap() as usize;
    let stderr = String::from_utf8(out.stderr).unwrap();
    let mut annotated: Vec<(String, usize, usize)> = Vec::new();
    for caps in stderr.lines().filter_map(|l| regex.captures(l)) {
        assert_eq!(&caps[group("severity")], "error");
        assert!(!caps[group("message")].is_empty());
        annotated.push((
            caps[group("file")].to_owned(),
            caps[group("line")].parse().unwrap(),
            caps[group("column")].parse().unwrap(),
        ));
    }
    annotated.sort();
    let mut expected: Vec<_> = check_types_places()
        .into_iter()
        .map(|(file, _, line, column)| (file, line, column))
        .collect();
    expected.sort();
    assert_eq!(annotated, expected, "{stderr}");
    // The compiler's codes reach the annotations.
    assert!(stderr.contains("error[E0425]"), "{stderr}");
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

/// `cargo quillmark check` in `dir`, through the real cargo and rustc,
/// with a target directory that the tests of one fixture share.
fn cargo_quillmark_check(dir: &Path, args: &[&str]) -> Output {
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("check");
    Command::new(env!("CARGO_BIN_EXE_cargo-quillmark"))
        .args(["quillmark", "check"])
        .args(args)
        .current_dir(dir)
        .env("CARGO_TARGET_DIR", target)
        .env("CARGO_BUILD_JOBS", "2")
        .env_remove("CARGO_TERM_COLOR")
        .output()
        .expect("cargo-quillmark runs")
}

/// The source text of each error's primary span, with its file, line and
/// column, sorted.
type Place = (String, String, usize, usize);

fn error_places(dir: &Path, found: &[&CompilerMessage]) -> Vec<Place> {
    let mut places: Vec<Place> = found
        .iter()
        .filter(|m| m.message.level == DiagnosticLevel::Error)
        .filter_map(|m| m.message.spans.iter().find(|s| s.is_primary))
        .map(|s| {
            let source = std::fs::read_to_string(dir.join(&s.file_name)).unwrap();
            let text = source[s.byte_start as usize..s.byte_end as usize].to_owned();
            (s.file_name.clone(), text, s.line_start, s.column_start)
        })
        .collect();
    places.sort();
    places
}

#[test]
fn check_tells_each_mistake_once_at_its_characters() {
    let place = |file: &str, text: &str, line, column| -> Place {
        (file.to_owned(), text.to_owned(), line, column)
    };
    // The table of mistakes that the compiler reports over the whole doc
    // line, a misspelt name, and a mistake in a binary's file.
    let fixtures: [(&str, Vec<Place>); 2] = [
        (
            "check_format",
            vec![
                place("src/lib.rs", ".", 5, 21),
                place("src/lib.rs", "q", 9, 22),
                place("src/lib.rs", "}", 13, 15),
                place("src/lib.rs", ".", 19, 18),
                place("src/lib.rs", "0", 27, 10),
            ],
        ),
        (
            "check_types",
            vec![
                place("src/lib.rs", "{key:?}", 7, 5),
                place("src/lib.rs", "grösse", 13, 12),
                place("src/lib.rs", "hoehe", 20, 17),
                // Two placeholders fit: the message stays as rustc wrote it.
                place(
                    "src/lib.rs",
                    "/// two {a} and {b}: both fit, so rustc's own span stays",
                    28,
                    1,
                ),
                place("src/lib.rs", "size", 35, 12),
                // A message that a macro made is unknown to the checks: it
                // stays where rustc put it, without the suggestion that
                // would replace the doc line.
                place("src/lib.rs", "/// made by a macro: {sise}", 48, 5),
                place("src/main.rs", "nme", 3, 14),
            ],
        ),
    ];
    let line = regex::Regex::new(r"^([^:\s]+):(\d+):(\d+): error").unwrap();
    for (name, mut expected) in fixtures {
        expected.sort();
        let dir = fixture(name);
        let out = cargo_quillmark_check(&dir, &["--message-format=json", "--all-targets"]);
        let stderr = String::from_utf8_lossy(&out.stderr);
        assert_eq!(out.status.code(), Some(101), "{name}\n{stderr}");
        let all = messages(&out.stdout);
        match all.last() {
            Some(Message::BuildFinished(f)) => assert!(!f.success, "{name}"),
            other => panic!("{name}: the stream ends with {other:?}"),
        }
        let found = compiler_messages(&all);
        assert_eq!(error_places(&dir, &found), expected, "{name}\n{stderr}");
        for m in &found {
            // A mistake in the binary's file is the binary's.
            let file = m.message.spans.iter().find(|s| s.is_primary);
            if file.map_or(false, |s| s.file_name == "src/main.rs") {
                assert_eq!(m.target.kind, ["bin"], "{}", m.message.message);
            }
            // Every suggestion edits only the characters it names.
            for s in m.message.children.iter().flat_map(|c| &c.spans) {
                if s.suggested_replacement.is_none() {
                    continue;
                }
                let source = std::fs::read_to_string(dir.join(&s.file_name)).unwrap();
                let replaced = &source[s.byte_start as usize..s.byte_end as usize];
                assert!(
                    !replaced.contains("///") && !replaced.contains('\n'),
                    "{name}: a suggestion replaces {replaced:?}"
                );
            }
        }

        // The short format, at the same places.
        let short = cargo_quillmark_check(&dir, &["--message-format", "short", "--all-targets"]);
        assert_eq!(short.status.code(), Some(101), "{name}");
        assert!(short.stdout.is_empty());
        let stderr = String::from_utf8(short.stderr).unwrap();
        let mut shown: Vec<(String, usize, usize)> = stderr
            .lines()
            .filter_map(|l| line.captures(l))
            .map(|c| {
                (
                    c[1].to_owned(),
                    c[2].parse().unwrap(),
                    c[3].parse().unwrap(),
                )
            })
            .collect();
        shown.sort();
        let mut at: Vec<_> = expected
            .iter()
            .map(|(file, _, line, column)| (file.clone(), *line, *column))
            .collect();
        at.sort();
        assert_eq!(shown, at, "{name}\n{stderr}");
    }
}

/// cargo's lines with each artifact's `fresh` flag taken out, the
/// artifacts apart as a sorted set, the other lines in order.
fn without_freshness(stdout: &[u8]) -> (Vec<String>, Vec<String>) {
    let mut artifacts = Vec::new();
    let mut others = Vec::new();
    for line in String::from_utf8(stdout.to_vec()).unwrap().lines() {
        let mut value: serde_json::Value = serde_json::from_str(line).expect("a JSON line");
        if value["reason"] == "compiler-artifact" {
            value.as_object_mut().unwrap().remove("fresh");
            artifacts.push(value.to_string());
        } else {
            others.push(line.to_owned());
        }
    }
    artifacts.sort();
    (artifacts, others)
}

#[test]
fn check_on_a_clean_crate_passes_on_what_cargo_says() {
    let dir = fixture("clean");
    let target = Path::new(env!("CARGO_TARGET_TMPDIR")).join("check");
    let cargo = std::env::var("CARGO").unwrap_or_else(|_| "cargo".to_owned());
    let args = ["check", "--message-format=json", "--all-targets"];
    let plain = || {
        Command::new(&cargo)
            .args(args)
            .current_dir(&dir)
            .env("CARGO_TARGET_DIR", &target)
            .env("CARGO_BUILD_JOBS", "2")
            .output()
            .expect("cargo runs")
    };
    // Both runs warm.
    assert!(plain().status.success());
    let expected = plain();
    let ours = cargo_quillmark_check(&dir, &args[1..]);
    assert_eq!(ours.status.code(), Some(0));
    assert_eq!(
        without_freshness(&ours.stdout),
        without_freshness(&expected.stdout)
    );
}

/// A stand-in for cargo that notes its arguments and process id, starts a
/// compiler of its own (noting its id too), writes one message and then
/// waits, as a long build does.
#[cfg(unix)]
fn waiting_cargo(dir: &Path) -> PathBuf {
    use std::os::unix::fs::PermissionsExt;
    let script = dir.join("cargo");
    std::fs::write(
        &script,
        "#!/bin/sh\necho \"$@\" > \"$0.args\"\necho $$ > \"$0.pid\"\n\
         sleep 60 &\necho $! > \"$0.rustc\"\n\
         echo '{\"reason\":\"compiler-artifact\",\"fresh\":true}'\nwait\n",
    )
    .unwrap();
    std::fs::set_permissions(&script, std::fs::Permissions::from_mode(0o755)).unwrap();
    script
}

#[cfg(unix)]
fn is_running(pid: &str) -> bool {
    Command::new("kill")
        .args(["-0", pid])
        .stderr(std::process::Stdio::null())
        .status()
        .unwrap()
        .success()
}

#[cfg(unix)]
#[test]
fn check_stops_cargo_when_it_is_stopped_or_its_output_closes() {
    use std::io::{BufRead, BufReader};
    use std::process::Stdio;
    for (case, signal) in [
        ("signal", Some("TERM")),
        ("hangup", Some("HUP")),
        ("pipe", None),
    ] {
        let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join(format!("waiting-{case}"));
        std::fs::create_dir_all(&dir).unwrap();
        let cargo = waiting_cargo(&dir);
        let mut child = Command::new(env!("CARGO_BIN_EXE_cargo-quillmark"))
            .args([
                "quillmark",
                "clippy",
                "--all-targets",
                "--message-format=json",
            ])
            .args(["--", "-D", "warnings"])
            .current_dir(fixture("clean"))
            .env("CARGO", &cargo)
            .stdout(Stdio::piped())
            .stderr(Stdio::null())
            .spawn()
            .unwrap();
        let mut lines = BufReader::new(child.stdout.take().unwrap());
        let mut first = String::new();
        lines.read_line(&mut first).unwrap();
        // Passed on as it arrives, before cargo ends.
        assert!(first.contains("compiler-artifact"), "{case}: {first}");
        let args = std::fs::read_to_string(dir.join("cargo.args")).unwrap();
        assert_eq!(
            args.trim(),
            "clippy --all-targets --message-format=json -- -D warnings"
        );
        let pid = std::fs::read_to_string(dir.join("cargo.pid")).unwrap();
        let pid = pid.trim();
        assert!(is_running(pid));
        match signal {
            Some(name) => {
                let sent = Command::new("kill")
                    .args([&format!("-{name}"), &child.id().to_string()])
                    .status()
                    .unwrap();
                assert!(sent.success());
            }
            None => drop(lines),
        }
        let status = child.wait().unwrap();
        assert!(!status.success(), "{case}: {status:?}");
        // The group is gone once the tool is, the compiler that cargo
        // started with it: nothing holds the lock.
        let rustc = std::fs::read_to_string(dir.join("cargo.rustc")).unwrap();
        for (what, pid) in [("cargo", pid), ("its compiler", rustc.trim())] {
            let mut tries = 0;
            while is_running(pid) && tries < 100 {
                std::thread::sleep(std::time::Duration::from_millis(20));
                tries += 1;
            }
            assert!(!is_running(pid), "{case}: {what} outlived the tool");
        }
    }
}

/// A stand-in for cargo whose build succeeds without a word, as when the
/// compiler finds nothing: all that is told is the checks' own.
#[cfg(unix)]
fn quiet_cargo(dir: &Path) -> PathBuf {
    use std::os::unix::fs::PermissionsExt;
    let script = dir.join("cargo");
    std::fs::write(
        &script,
        "#!/bin/sh\necho '{\"reason\":\"build-finished\",\"success\":true}'\n",
    )
    .unwrap();
    std::fs::set_permissions(&script, std::fs::Permissions::from_mode(0o755)).unwrap();
    script
}

#[cfg(unix)]
#[test]
fn the_chosen_packages_own_errors_fail_the_check() {
    let dir = Path::new(env!("CARGO_TARGET_TMPDIR")).join("quiet-workspace");
    let file = |path: &str, text: &str| {
        let path = dir.join(path);
        std::fs::create_dir_all(path.parent().unwrap()).unwrap();
        std::fs::write(path, text).unwrap();
    };
    file(
        "Cargo.toml",
        "[workspace]\nmembers = [\"mistaken\", \"fine\"]\n",
    );
    for name in ["mistaken", "fine"] {
        file(
            &format!("{name}/Cargo.toml"),
            &format!("[package]\nname = \"{name}\"\nversion = \"0.1.0\"\nedition = \"2021\"\n"),
        );
    }
    // An error, then a warning after it: the error still fails the build.
    file(
        "mistaken/src/lib.rs",
        "use quillmark::Display;\n\n/// {vaule}\n#[derive(Display)]\npub struct Typo {\n    \
         value: u8,\n}\n\n#[quillmark(\"helper first\")]\n#[derive(Display)]\npub struct Late;\n",
    );
    file(
        "fine/src/lib.rs",
        "/// {0}\n#[derive(quillmark::Display)]\npub struct Fine(u8);\n",
    );
    let cargo = quiet_cargo(&dir);
    // The arguments, and whether `mistaken` is checked.
    for (args, checked) in [
        (&["--workspace"][..], true),
        (&["--workspace", "--exclude", "mistaken"][..], false),
        (&["--all", "--exclude=mistaken"][..], false),
        (&["-p", "fine"][..], false),
        (&["-pmistaken"][..], true),
        // Names, versions and globs, as cargo reads them.
        (&["-p", "mist*"][..], true),
        (&["-p", "fin?"][..], false),
        (&["-p", "[mf]i*"][..], true),
        (&["--workspace", "--exclude", "mist*"][..], false),
        (&["--workspace", "--exclude", "nothing*"][..], true),
        (&["-p", "mistaken@0.1.0"][..], true),
        (&["-p", "mistaken@0.1"][..], true),
        (&["-p", "fine@0.1.0", "--exclude", "mistaken@0"][..], false),
    ] {
        let out = Command::new(env!("CARGO_BIN_EXE_cargo-quillmark"))
            .args(["quillmark", "check", "--message-format=json"])
            .args(args)
            .current_dir(&dir)
            .env("CARGO", &cargo)
            .output()
            .unwrap();
        let all = messages(&out.stdout);
        let levels: Vec<DiagnosticLevel> = compiler_messages(&all)
            .iter()
            .map(|m| m.message.level)
            .collect();
        let expected = if checked {
            vec![DiagnosticLevel::Error, DiagnosticLevel::Warning]
        } else {
            vec![]
        };
        assert_eq!(levels, expected, "{args:?}");
        match all.last() {
            Some(Message::BuildFinished(f)) => assert_eq!(f.success, !checked, "{args:?}"),
            other => panic!("{args:?}: the stream ends with {other:?}"),
        }
        assert_eq!(
            out.status.code(),
            Some(if checked { 101 } else { 0 }),
            "{args:?}"
        );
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
