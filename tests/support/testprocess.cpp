/*
 * Runs a child program with pipes on its standard input and output and a merged environment. A
 * test can then write to it, read its output line by line with deadlines, and wait for it or
 * signal it. Start sets pid_ and the two parent-side pipe ends the other methods use, and -1 marks
 * a closed end. Once waitpid has reaped the child, status_ holds its status; running, Kill and the
 * destructor check it so a reaped pid is not waited on or signalled again. ReadLine hands out
 * lines from buffer_ as they complete and also records them in lines_.
 */
#include "tests/support/testprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace quorvix::test {

using Clock = std::chrono::steady_clock;

// Without QUORVIX_BIN_DIR the path is relative to the current directory, as "./name".
std::string BinPath(const std::string& name) {
  const char* dir = std::getenv("QUORVIX_BIN_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

TestProcess::~TestProcess() {
  // A child that has not been reaped is killed and reaped, with a wait of at most 10 s.
  if (pid_ > 0 && !status_) {
    Kill(SIGKILL);
    Wait(std::chrono::seconds(10));
  }
  if (stdin_ >= 0) ::close(stdin_);
  if (stdout_ >= 0) ::close(stdout_);
}

bool TestProcess::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  if (argv.empty()) return false;
  std::map<std::string, std::string> vars;
  // Copies the current environment into a map, splitting at the first '=', so values may contain
  // '='.
  for (char** e = environ; *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) vars[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : env) {
    // An empty value removes the variable, so this cannot set a variable to an empty string.
    if (v.empty()) {
      vars.erase(k);
    } else {
      vars[k] = v;
    }
  }
  std::vector<std::string> envText;
  for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  // posix_spawn takes non-const char*, so argv is copied. envText and argCopy must outlive the
  // spawn call.
  std::vector<std::string> argCopy = argv;
  for (auto& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);

  int in[2], out[2];
  // Both pipes are close-on-exec, so the child keeps none of their original descriptors. The dup2
  // copies onto 0 and 1 do not carry that flag, and standard error is inherited unchanged.
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // This is posix_spawn, not posix_spawnp, so argv[0] is not searched in PATH.
  const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The child-side ends are closed in the parent whether or not the spawn worked. This lets
  // ReadLine see end-of-file once the child's copies close.
  if (rc != 0) {
    pid_ = -1;
    ::close(in[1]);
    ::close(out[0]);
    return false;
  }
  stdin_ = in[1];
  stdout_ = out[0];
  return true;
}

bool TestProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int st = 0;
  // WNOHANG checks without blocking. A return equal to pid_ means the child has ended, so its
  // status is stored.
  if (::waitpid(pid_, &st, WNOHANG) == pid_) {
    status_ = st;
    return false;
  }
  return true;
}

bool TestProcess::Write(const std::string& text) {
  if (stdin_ < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
    // Interrupted writes are retried, and short writes go on from done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void TestProcess::CloseInput() {
  // Setting -1 makes later writes fail and keeps the destructor from closing the descriptor twice.
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
}

std::optional<std::string> TestProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Complete lines already in the buffer are handed out first, even after the output has ended.
    const std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      lines_.push_back(line);
      return line;
    }
    if (stdout_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{stdout_, POLLIN, 0};
    // A poll timeout or interruption loops back, where left is recomputed and the deadline ends
    // the wait.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // End of output or a read error closes the descriptor. The loop then hands out any buffered
    // lines and after that returns nothing.
    if (n <= 0) {
      ::close(stdout_);
      stdout_ = -1;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> TestProcess::WaitLine(const std::string& prefix,
                                                 std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = ReadLine(left);
    if (!line) return std::nullopt;
    // Lines that do not match are consumed but stay in lines_.
    if (line->rfind(prefix, 0) == 0) return line;
  }
}

std::optional<int> TestProcess::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Checks every 20 ms through running, which stores the status once the child is reaped. The
  // result is the raw waitpid value, to be read with WIFEXITED and similar macros.
  while (running()) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

void TestProcess::Kill(int sig) {
  // Sends no signal once the child has been reaped, since the pid may belong to another process by
  // then.
  if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

}  // namespace quorvix::test
