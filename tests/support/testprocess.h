// A program started by a test as its child: with extra environment variables, its
// standard output captured line by line, its standard input writable, and a bounded wait
// for its end. The child is killed and reaped on destruction, so no test leaves one behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvix::test {

class TestProcess {
 public:
  TestProcess() = default;
  ~TestProcess();
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  // Starts argv[0] (a path) with the caller's environment plus `env` (an empty value
  // unsets the variable). False when it cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

  pid_t pid() const { return pid_; }
  bool running();

  // Writes text to the child's standard input; CloseInput() sends it end-of-file.
  bool Write(const std::string& text);
  void CloseInput();

  // The next line of standard output (without its newline), or nothing when none came
  // within `timeout` or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // Lines until one starts with `prefix` (returned), or nothing on time-out.
  std::optional<std::string> WaitLine(const std::string& prefix, std::chrono::milliseconds timeout);
  // Every line read so far.
  const std::vector<std::string>& lines() const { return lines_; }

  // Waits for the end; the exit status as waitpid gives it, or nothing on time-out.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Kill(int sig);

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::optional<int> status_;
};

// Path of a program built into the tree's bin folder (QUORVIX_BIN_DIR).
std::string BinPath(const std::string& name);

}  // namespace quorvix::test
