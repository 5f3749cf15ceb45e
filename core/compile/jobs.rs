//! The job runner: starts each compile when a slot is free, frees the slot
//! as its compiler ends, and records what failed.
//!
//! Compilers are waited for in the order they started, never polled: one
//! that ends before an older one keeps its slot a little longer, which
//! units of about one size make rare. A compile never waits for a token
//! while holding another: when none is free, the runner waits for its own
//! oldest compiler instead, so two build scripts that each hold tokens
//! cannot wait on each other.
//!
//! Commands and children are never dropped: what dropping them takes (an
//! environment map, pipes) would be compiled into the script for nothing,
//! and the script ends soon after.

use crate::jobserver::Slots;
use crate::script::write_text;
use crate::text::push_all;
use std::fmt::{Arguments, Write};
use std::mem::ManuallyDrop;
use std::process::{Child, Command};

/// How each failed command is named.
pub const FAILED: &str = "the C++ compiler failed";

/// A compile to run, and the stamp that records it once it succeeds.
pub struct Job {
    pub command: ManuallyDrop<Command>,
    /// The command as printed and stamped.
    pub text: String,
    pub stamp_path: String,
    pub stamp: String,
    /// Its compiler, from when it starts; none for one that could not.
    pub child: Option<ManuallyDrop<Child>>,
}

/// What went wrong, if anything. The compiler has said what is wrong with
/// a unit; `failures` only names the commands that failed.
pub struct Outcome {
    pub failures: String,
    pub first_failed: String,
    /// Why the first command that could not be started could not.
    pub not_started: String,
}

impl Outcome {
    fn record(&mut self, text: &str, why: Arguments) {
        if !self.failures.is_empty() {
            self.failures.push('\n');
        }
        push_all(&mut self.failures, &[FAILED, " ("]);
        let _ = self.failures.write_fmt(why);
        push_all(&mut self.failures, &["): ", text]);
        if self.first_failed.is_empty() {
            self.first_failed.push_str(text);
        }
    }
}

/// Runs `jobs` in order, as many at once as `slots` allows. After the first
/// command that fails or cannot be started, starts no more and waits for
/// those that run.
pub fn run(jobs: &mut [Job], slots: &mut Slots) -> Outcome {
    let mut outcome = Outcome {
        failures: String::new(),
        first_failed: String::new(),
        not_started: String::new(),
    };
    // The jobs started and the jobs waited for: `jobs[waited..started]`
    // run, until one fails or cannot be started.
    let mut started = 0;
    let mut waited = 0;
    loop {
        let stopped = !outcome.first_failed.is_empty();
        if !stopped && started < jobs.len() && slots.take(started - waited) {
            let job = &mut jobs[started];
            started += 1;
            println!("running: {}", job.text);
            match job.command.spawn() {
                Ok(child) => job.child = Some(ManuallyDrop::new(child)),
                Err(error) => {
                    // The slot that it took, if it took one.
                    slots.give_back();
                    let _ = write!(outcome.not_started, "{error}");
                    outcome.record(&job.text, format_args!("{error}"));
                }
            }
            continue;
        }
        if waited == started {
            return outcome;
        }
        let job = &mut jobs[waited];
        waited += 1;
        let status = match &mut job.child {
            Some(child) => child.wait(),
            None => continue,
        };
        slots.give_back();
        match status {
            Ok(status) if status.success() => write_text(&job.stamp_path, &job.stamp),
            Ok(status) => outcome.record(&job.text, format_args!("{status}")),
            Err(error) => outcome.record(&job.text, format_args!("{error}")),
        }
    }
}
