// Running another program: rustfmt for the previewer, cargo for
// `cargo quillmark check`. One place knows how each platform starts,
// reads, waits for and stops a child.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm::tools {

struct ChildSpec {
  // The program, looked up in the PATH, and its arguments.
  std::vector<std::string> argv;
  // Empty: the child shares ours.
  std::string stdin_path;
  std::string stdout_path;
  // The child's standard output comes to us through a pipe (stdout_path
  // is then ignored).
  bool stdout_pipe = false;
  bool stderr_discarded = false;
  // A group of its own, so that stopping it stops what it started too
  // (POSIX: a process group; Windows: a job that ends with us).
  bool own_group = false;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Stops a child still running and waits for it.
  ~ChildProcess();

  // False, with `error` naming the program, when it cannot be started.
  bool start(const ChildSpec& spec, std::string& error);

  enum class ReadResult : unsigned char { Data, End, OutputClosed, Interrupted };
  // Appends what the child wrote to its pipe. Waits for it; with
  // `watch_output`, also returns OutputClosed when our own standard output
  // has been closed by its reader (where the platform can tell), and
  // Interrupted when a stopping signal came (see stop_on_signals).
  ReadResult read_some(std::string& into, bool watch_output);

  // Ends the child (and its group) now.
  void stop();
  // The child's exit status, or 128 + the signal that ended it. Nothing
  // when `limit` passes first.
  std::optional<int> wait(std::optional<std::chrono::milliseconds> limit = std::nullopt);

 private:
  friend void stop_on_signals(ChildProcess& child);
  struct Handles;
  Handles* handles_ = nullptr;
  std::optional<int> status_;
};

// From now on SIGINT, SIGTERM and SIGHUP (Windows: the console's Ctrl+C and
// close events) stop `child`'s group as well; pending_stop_signal() then
// tells which came. One child at a time.
void stop_on_signals(ChildProcess& child);
int pending_stop_signal();
// Ends this process as the signal would have, once its child is gone.
[[noreturn]] void die_of_signal(int signal);

}  // namespace qm::tools
