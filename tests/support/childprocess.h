// SPDX-License-Identifier: GPL-3.0-or-later
// A child process for tests: started with an argv and changes to the environment, its
// standard input writable, its standard output (and optionally error) read as lines in the
// background, waited for with a time-out, and stopped on destruction.
//
//   quorvix::test::ChildProcess child;
//   quorvix::test::T_SPAWN_OPTIONS opts;
//   opts.argv = {BinPath("nas-sim"), "--count", "3"};
//   opts.env = {{"QUORVIX_INTERFACES", "lo"}};
//   ASSERT_TRUE(child.Start(opts)) << child.error();
//   auto line = child.WaitForLine(LineStartsWith("ready"), 10s);
//   child.Write("status\n");
//   ...
//   int status = child.Stop();          // SIGTERM, then SIGKILL after the grace time
//
// The child gets SIGKILL when the thread that started it ends (so a crashed or killed test never
// leaves it running), has the default signal dispositions and an empty signal mask, and
// inherits no descriptor but 0, 1 and 2. Not copyable; one thread uses an object at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorvix::test {

struct T_SPAWN_OPTIONS {
  // argv[0] is the program: a path, or a name looked up on PATH.
  std::vector<std::string> argv;
  // Changes to the caller's environment: set to the value, or unset with std::nullopt.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  bool bCaptureStdout = true;   // else inherited
  bool bCaptureStderr = false;  // else inherited, so it shows in the test's log
  std::string strWorkDir;       // empty: the caller's
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program; false (see error()) when it cannot be executed.
  bool Start(const T_SPAWN_OPTIONS& options);
  const std::string& error() const { return m_strError; }
  pid_t pid() const { return m_pid; }

  // Writes to the child's standard input; false once it is closed or the child is gone.
  bool Write(std::string_view text);
  void CloseStdin();

  // The next line of standard output (without its line feed), waiting at most `timeout`;
  // nullopt on time-out or when the output has ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  std::optional<std::string> ReadStderrLine(std::chrono::milliseconds timeout);
  // Reads output lines until one satisfies `match` and returns it; the lines before it are
  // dropped.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& match,
                                         std::chrono::milliseconds timeout);
  // Whether the captured standard output has ended (the child closed it or exited).
  bool StdoutEnded();

  // Waits for the child to end; its wait status (see WIFEXITED), or nullopt on time-out.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Running();
  bool Kill(int nSignal);
  // SIGTERM, up to `grace` to end, then SIGKILL; returns the wait status (-1 if never started).
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

 private:
  struct Stream {
    std::deque<std::string> lines;
    std::string partial;
    bool bEnded = false;
  };
  std::optional<std::string> Next(Stream* pStream, std::chrono::milliseconds timeout);
  void ReadAll(int fdOut, int fdErr);

  pid_t m_pid = -1;
  std::optional<int> m_status;
  std::string m_strError;
  int m_fdStdin = -1;
  std::thread m_reader;
  int m_fdWake = -1;  // eventfd that ends the reader

  std::mutex m_lock;  // guards m_out and m_err (written by the reader thread)
  std::condition_variable m_cv;
  Stream m_out;
  Stream m_err;
};

// Runs a program to its end (killed after `timeout`) and collects its output.
struct T_RUN_RESULT {
  int nExitCode = -1;  // -1 when it was killed, timed out or could not run
  bool bTimedOut = false;
  std::string strOut;
  std::string strErr;
  std::string strError;  // why it could not run
};
T_RUN_RESULT RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                        std::string_view input = {});

// A match for WaitForLine: the line starts with `prefix`.
std::function<bool(const std::string&)> LineStartsWith(std::string prefix);

// A program of this build: $QUORVIX_BIN_DIR/name (ctest sets it), else the one beside the
// running program (every program of a build lands in one folder).
std::string BinPath(const std::string& name);

// Ends a process that is not this test's child (the service a console started): SIGTERM, then
// up to `wait` for it to go. A service would otherwise linger a while without consoles.
void EndProcess(pid_t pid, std::chrono::milliseconds wait = std::chrono::seconds(5));

}  // namespace quorvix::test
