//! The job runner: starts each compile when a slot is free, frees the slot
//! as its compiler ends, and records what failed.
//!
//! Commands and children are never dropped: what dropping them takes (an
//! environment map, pipes) would be compiled into the script for nothing,
//! and the script ends soon after.

use crate::jobserver::Slots;
use crate::text::push_all;
use std::fmt::{Arguments, Write};
use std::fs;
use std::mem::ManuallyDrop;
use std::process::{Child, Command};
use std::thread;
use std::time::Duration;

/// A compile to run, and the stamp that records it once it succeeds.
pub struct Job {
    command: ManuallyDrop<Command>,
    /// The command as printed and stamped.
    text: String,
    stamp_path: String,
    stamp: String,
    /// The compiler, while it runs.
    child: Option<ManuallyDrop<Child>>,
}

impl Job {
    pub fn new(
        command: ManuallyDrop<Command>,
        text: String,
        stamp_path: String,
        stamp: String,
    ) -> Job {
        Job {
            command,
            text,
            stamp_path,
            stamp,
            child: None,
        }
    }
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
    pub fn failed(&self) -> bool {
        !self.first_failed.is_empty()
    }

    fn record(&mut self, text: &str, why: Arguments) {
        if !self.failures.is_empty() {
            self.failures.push('\n');
        }
        push_all(&mut self.failures, &[crate::FAILED, " ("]);
        let _ = self.failures.write_fmt(why);
        push_all(&mut self.failures, &["): ", text]);
        if self.first_failed.is_empty() {
            self.first_failed.push_str(text);
        }
    }
}

/// How long the runner sleeps when no compiler has ended and no slot is
/// free: short beside a unit's compile, and few wake-ups.
const POLL: Duration = Duration::from_millis(2);

/// Runs `jobs` in order, as many at once as `slots` allows. After the first
/// command that fails or cannot be started, starts no more and waits for
/// those that run.
pub fn run(jobs: &mut [Job], slots: &mut Slots) -> Outcome {
    let mut outcome = Outcome {
        failures: String::new(),
        first_failed: String::new(),
        not_started: String::new(),
    };
    let mut next = 0;
    let mut running = 0;
    loop {
        let mut ended = false;
        let mut at = 0;
        while at < next {
            let job = &mut jobs[at];
            at += 1;
            let status = match &mut job.child {
                Some(child) => child.try_wait(),
                None => continue,
            };
            match status {
                Ok(None) => continue,
                Ok(Some(status)) if status.success() => {
                    if let Err(error) = fs::write(job.stamp_path.as_str(), job.stamp.as_bytes()) {
                        crate::fail(format_args!("cannot write {}: {error}", job.stamp_path));
                    }
                }
                Ok(Some(status)) => outcome.record(&job.text, format_args!("{status}")),
                Err(error) => outcome.record(&job.text, format_args!("{error}")),
            }
            job.child = None;
            running -= 1;
            slots.give_back();
            ended = true;
        }
        let stopped = outcome.failed();
        if !stopped && next < jobs.len() && slots.take(running) {
            let job = &mut jobs[next];
            next += 1;
            println!("running: {}", job.text);
            match job.command.spawn() {
                Ok(child) => {
                    job.child = Some(ManuallyDrop::new(child));
                    running += 1;
                }
                Err(error) => {
                    // The slot that it took, if it took one.
                    slots.give_back();
                    let _ = write!(outcome.not_started, "{error}");
                    outcome.record(&job.text, format_args!("{error}"));
                }
            }
            continue;
        }
        if running == 0 && (stopped || next == jobs.len()) {
            return outcome;
        }
        if !ended {
            thread::sleep(POLL);
        }
    }
}
