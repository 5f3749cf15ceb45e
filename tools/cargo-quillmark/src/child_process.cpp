/*
 * Starts a child with chosen standard streams, reads its piped output, waits for it and stops it,
 * once for Windows and once for POSIX. start fills `handles_`, which the other methods work
 * through, and wait keeps the exit status in `status_`, so later calls return it without asking
 * the system again. stop_on_signals registers a started child in a global that the signal handler
 * reads; the handler also sets `stop_signal`, which read_some reports as Interrupted. The
 * destructor ends a child that has not been waited for, then releases the handles.
 */
#include "child_process.hpp"

#include <csignal>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace qm::tools {

namespace {
// Written from a signal handler, hence volatile sig_atomic_t. Nothing resets it, so after the
// first signal each later read_some on an open pipe reports Interrupted.
volatile std::sig_atomic_t stop_signal = 0;
}  // namespace

int pending_stop_signal() { return static_cast<int>(stop_signal); }

#ifdef _WIN32

struct ChildProcess::Handles {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE out = nullptr;
};

namespace {

ChildProcess* signalled_child = nullptr;

// Quoted as the C runtime's reader of a command line splits it again.
std::string quoted(const std::string& arg) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there they are doubled and one more escapes the
    // quote. Elsewhere they are written as they were.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Doubled so that the closing quote is not escaped: `a b\` becomes `"a b\\"`.
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

HANDLE inheritable_file(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Windows runs this on a thread of its own, beside a read_some that may be blocked. Stopping the
// child ends that read, and returning TRUE keeps the default handler from ending this process.
BOOL WINAPI on_console_event(DWORD) {
  stop_signal = SIGINT;
  if (signalled_child != nullptr) signalled_child->stop();
  return TRUE;
}

}  // namespace

bool ChildProcess::start(const ChildSpec& spec, std::string& error) {
  std::string line;
  for (const std::string& a : spec.argv) line += (line.empty() ? "" : " ") + quoted(a);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // With this flag all three handles are taken from `si`, so each is first set to our own stream
  // and then replaced where the spec asks.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::vector<HANDLE> to_close;
  HANDLE read_end = nullptr;
  if (!spec.stdin_path.empty()) {
    si.hStdInput = inheritable_file(spec.stdin_path, false);
    to_close.push_back(si.hStdInput);
  }
  if (spec.stdout_pipe) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) {
      error = "cannot make a pipe for `" + spec.argv[0] + "`";
      return false;
    }
    // The child must not inherit our reading end; only the writing end is meant for it.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    si.hStdOutput = write_end;
    to_close.push_back(write_end);
  } else if (!spec.stdout_path.empty()) {
    si.hStdOutput = inheritable_file(spec.stdout_path, true);
    to_close.push_back(si.hStdOutput);
  }
  if (spec.stderr_discarded) {
    si.hStdError = inheritable_file("NUL", true);
    to_close.push_back(si.hStdError);
  }
  PROCESS_INFORMATION pi{};
  // Created suspended so that it is in the job before it runs; otherwise a process it started
  // early would stay outside the job.
  const BOOL made = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                   nullptr, nullptr, &si, &pi);
  // Our copy of the pipe's writing end has to go, or ReadFile would never see the end of the
  // child's output.
  for (HANDLE h : to_close) {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
  if (!made) {
    if (read_end != nullptr) CloseHandle(read_end);
    error = "cannot run `" + spec.argv[0] + "`";
    return false;
  }
  handles_ = new Handles{pi.hProcess, nullptr, read_end};
  if (spec.own_group) {
    // The job ends every process in it when its last handle closes, so
    // the child's own children go with it, even when we are killed.
    handles_->job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (handles_->job != nullptr) {
      SetInformationJobObject(handles_->job, JobObjectExtendedLimitInformation, &limits,
                              sizeof limits);
      AssignProcessToJobObject(handles_->job, pi.hProcess);
    }
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  return true;
}

// The second argument has no use here: on Windows our own output is not watched, and OutputClosed
// is never returned.
ChildProcess::ReadResult ChildProcess::read_some(std::string& into, bool) {
  if (stop_signal != 0) return ReadResult::Interrupted;
  char buffer[65536];
  DWORD got = 0;
  if (handles_ == nullptr || handles_->out == nullptr ||
      !ReadFile(handles_->out, buffer, sizeof buffer, &got, nullptr) || got == 0) {
    // A console event during the blocking read stops the child, which looks like an ordinary end;
    // the flag tells the two apart.
    return stop_signal != 0 ? ReadResult::Interrupted : ReadResult::End;
  }
  into.append(buffer, got);
  return ReadResult::Data;
}

void ChildProcess::stop() {
  if (handles_ == nullptr) return;
  if (handles_->job != nullptr) {
    TerminateJobObject(handles_->job, 1);
  } else {
    TerminateProcess(handles_->process, 1);
  }
}

std::optional<int> ChildProcess::wait(std::optional<std::chrono::milliseconds> limit) {
  if (status_) return status_;
  if (handles_ == nullptr) return 127;
  DWORD ms = limit ? static_cast<DWORD>(limit->count()) : INFINITE;
  if (WaitForSingleObject(handles_->process, ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 1;
  GetExitCodeProcess(handles_->process, &code);
  status_ = static_cast<int>(code);
  return status_;
}

// The process is gone before its handles are closed, and the registration is cleared so that a
// later console event does not reach a destroyed object.
ChildProcess::~ChildProcess() {
  if (handles_ == nullptr) return;
  if (!status_) {
    stop();
    wait();
  }
  if (signalled_child == this) signalled_child = nullptr;
  if (handles_->out != nullptr) CloseHandle(handles_->out);
  if (handles_->job != nullptr) CloseHandle(handles_->job);
  CloseHandle(handles_->process);
  delete handles_;
}

void stop_on_signals(ChildProcess& child) {
  signalled_child = &child;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// 130 is 128 + 2, the status shells give for an end by SIGINT.
void die_of_signal(int) { std::exit(130); }

#else

struct ChildProcess::Handles {
  pid_t pid = -1;
  bool group = false;
  int out = -1;
};

namespace {

// The process group that signals are passed on to; 0 while there is none.
volatile pid_t signalled_group = 0;

extern "C" void forward_stop_signal(int signal) {
  stop_signal = signal;
  // A negative pid addresses the whole group. A child in a group of its own does not get the
  // terminal's Ctrl+C, so it has to be passed on.
  if (signalled_group > 0) kill(-signalled_group, signal);
}

// In the forked child, before exec: only async-signal-safe calls.
[[noreturn]] void become(const ChildSpec& spec, std::vector<char*>& argv, int pipe_write, int probe,
                         pid_t parent) {
  if (spec.own_group) {
    // The parent makes the same call after fork. Whichever runs first, the group exists before
    // either side relies on it.
    setpgid(0, 0);
#ifdef __linux__
    // A parent killed outright (rust-analyzer kills the check it restarts)
    // takes the child with it, so that no orphan holds cargo's lock.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, its death signal will never come; a changed
    // parent pid shows that.
    if (getppid() != parent) _exit(127);
#endif
  }
  (void)parent;
  if (!spec.stdin_path.empty()) {
    int fd = open(spec.stdin_path.c_str(), O_RDONLY);
    if (fd < 0 || dup2(fd, 0) < 0) _exit(127);
    close(fd);
  }
  if (pipe_write >= 0) {
    // The copy that dup2 makes does not carry the close-on-exec flag, so it survives exec.
    if (dup2(pipe_write, 1) < 0) _exit(127);
    close(pipe_write);
  } else if (!spec.stdout_path.empty()) {
    int fd = open(spec.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
    close(fd);
  }
  if (spec.stderr_discarded) {
    int fd = open("/dev/null", O_WRONLY);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
    close(fd);
  }
  // Ignored signals stay ignored across exec, and stop_on_signals may have set SIGPIPE to be
  // ignored for an earlier child.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  execvp(argv[0], argv.data());
  // Reached only when execvp returned, which means it failed; the byte tells start so.
  const char failed = 1;
  if (write(probe, &failed, 1) < 0) _exit(127);
  _exit(127);
}

}  // namespace

bool ChildProcess::start(const ChildSpec& spec, std::string& error) {
  if (spec.argv.empty()) {
    error = "no program to run";
    return false;
  }
  // execvp wants writable `char*`, so `argv` points into this copy, which must stay unchanged
  // until the fork.
  std::vector<std::string> words = spec.argv;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int ends[2] = {-1, -1};
  if (spec.stdout_pipe && pipe(ends) != 0) {
    error = "cannot make a pipe for `" + spec.argv[0] + "`";
    return false;
  }
  // A pipe that exec cannot pass on: nothing but the child writes into it,
  // so its end is seen when the child is gone.
  int probe[2] = {-1, -1};
  if (pipe(probe) != 0) {
    if (ends[0] >= 0) {
      close(ends[0]);
      close(ends[1]);
    }
    error = "cannot make a pipe for `" + spec.argv[0] + "`";
    return false;
  }
  // A successful exec closes this end by itself, which start sees as an end of file on the probe.
  fcntl(probe[1], F_SETFD, FD_CLOEXEC);
  if (ends[0] >= 0) fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(probe[0]);
    if (ends[0] >= 0) close(ends[0]);
    become(spec, argv, ends[1], probe[1], parent);
  }
  // While we held this end open, the read of the probe below could never see its end.
  close(probe[1]);
  if (ends[1] >= 0) close(ends[1]);
  if (pid < 0) {
    close(probe[0]);
    if (ends[0] >= 0) close(ends[0]);
    error = "cannot start `" + spec.argv[0] + "`";
    return false;
  }
  if (spec.own_group) setpgid(pid, pid);
  handles_ = new Handles{pid, spec.own_group, ends[0]};
  // The probe closes on exec; a failed exec ends the child at once with 127.
  char byte = 0;
  ssize_t got = 0;
  // Blocks until exec has happened or failed: 0 bytes mean the program runs, 1 byte means that
  // execvp failed.
  while ((got = read(probe[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  close(probe[0]);
  if (got == 1) {
    // Collects the child that has already exited, so no zombie is left.
    wait();
    error = "cannot run `" + spec.argv[0] + "`";
    return false;
  }
  return true;
}

ChildProcess::ReadResult ChildProcess::read_some(std::string& into, bool watch_output) {
  if (handles_ == nullptr || handles_->out < 0) return ReadResult::End;
  for (;;) {
    if (stop_signal != 0) return ReadResult::Interrupted;
    // Descriptor 1 asks for no events because poll reports POLLERR and POLLHUP unasked. It is
    // looked at before the child's data, so a closed output wins over output still waiting.
    pollfd fds[2] = {{handles_->out, POLLIN, 0}, {1, 0, 0}};
    const int n = poll(fds, watch_output ? 2 : 1, -1);
    if (n < 0) {
      // An interrupting signal leads back to the check of `stop_signal` at the top of the loop.
      if (errno == EINTR) continue;
      return ReadResult::End;
    }
    if (watch_output && (fds[1].revents & (POLLERR | POLLHUP)) != 0) {
      return ReadResult::OutputClosed;
    }
    if (fds[0].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = read(handles_->out, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return ReadResult::End;
    into.append(buffer, static_cast<std::size_t>(got));
    return ReadResult::Data;
  }
}

void ChildProcess::stop() {
  // Once the child has been waited for, its pid may belong to another process, so nothing is sent.
  if (handles_ == nullptr || status_) return;
  kill(handles_->group ? -handles_->pid : handles_->pid, SIGTERM);
}

std::optional<int> ChildProcess::wait(std::optional<std::chrono::milliseconds> limit) {
  if (status_) return status_;
  if (handles_ == nullptr) return 127;
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::hours(0));
  int status = 0;
  for (;;) {
    // Without a limit this blocks. With one it returns 0 while the child runs, and the loop asks
    // again every 2 ms; a limit of zero still asks once.
    const pid_t done = waitpid(handles_->pid, &status, limit ? WNOHANG : 0);
    if (done == handles_->pid) break;
    if (done < 0 && errno != EINTR) return 127;
    if (limit && std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    if (limit) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A child ended by SIGTERM, signal 15, gives 143.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

ChildProcess::~ChildProcess() {
  if (handles_ == nullptr) return;
  if (!status_) {
    // SIGKILL cannot be caught or ignored, so the unlimited wait that follows does not depend on
    // the child's cooperation as it would after stop's SIGTERM.
    kill(handles_->group ? -handles_->pid : handles_->pid, SIGKILL);
    wait();
  }
  if (signalled_group == handles_->pid) signalled_group = 0;
  if (handles_->out >= 0) close(handles_->out);
  delete handles_;
}

void stop_on_signals(ChildProcess& child) {
  // Our own closed output is seen as an error of a write, not as a signal.
  signal(SIGPIPE, SIG_IGN);
  // Call this after start: without a started child that has its own group, signals are only
  // recorded and not passed on.
  if (child.handles_ != nullptr) {
    signalled_group = child.handles_->group ? child.handles_->pid : 0;
  }
  // The zeroed flags leave out SA_RESTART, so a signal breaks into blocking calls with EINTR.
  struct sigaction action {};
  action.sa_handler = forward_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

[[noreturn]] void die_of_signal(int s) {
  // Restoring the default action and raising the signal again lets our parent see a death by
  // signal; the exit is for the case that raise returns.
  signal(s, SIG_DFL);
  raise(s);
  std::_Exit(128 + s);
}

#endif

}  // namespace qm::tools
