// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

// The test's current environment, which Start copies as the base of every child's environment.
extern char** environ;

namespace quorvix::test {
namespace {

using Clock = std::chrono::steady_clock;

// Closing is idempotent: the descriptor is set to -1, so calling this twice, or on a descriptor
// never opened, does nothing.
void CloseFd(int* pFd) {
  if (*pFd >= 0) ::close(*pFd);
  *pFd = -1;
}

// argv[0] as a path: itself when it holds a slash, else the first executable on PATH.
std::string ResolveProgram(const std::string& name) {
  // Empty PATH entries mean the current directory, and an unset PATH falls back to
  // "/usr/bin:/bin"; PATH "/opt/x::/usr/bin" tries "/opt/x", "." and "/usr/bin" in that order.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // If nothing on PATH matches, the bare name is returned, so execve fails and that error is
  // reported back through the report pipe.
  return name;
}

}  // namespace

ChildProcess::~ChildProcess() {
  Stop();
}

bool ChildProcess::Start(const T_SPAWN_OPTIONS& options) {
  if (m_pid > 0) {
    m_strError = "already started";
    return false;
  }
  if (options.argv.empty()) {
    m_strError = "no program given";
    return false;
  }
  // Everything the child needs is prepared here: between fork and exec only async-signal-safe
  // calls are allowed in a threaded program.
  const std::string program = ResolveProgram(options.argv[0]);
  // argv points into this copy, which must outlive execve in the child.
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv(*e);
    const size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Caller entries override the inherited ones, and a nullopt value removes the variable
  // altogether.
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Standard input is a socket so that writing to a child that has gone cannot raise SIGPIPE
  // in the test (send with MSG_NOSIGNAL).
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
  // The report pipe is close-on-exec: a successful execve closes its write end, so the parent's
  // read sees end of file; a failure writes errno into it instead.
  bool ok = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) == 0 && ::pipe2(report, O_CLOEXEC) == 0;
  if (ok && options.bCaptureStdout) ok = ::pipe2(out, O_CLOEXEC) == 0;
  if (ok && options.bCaptureStderr) ok = ::pipe2(err, O_CLOEXEC) == 0;
  // Shutting down the write side of the child's end leaves the child's stdin readable only.
  if (ok) ::shutdown(in[1], SHUT_WR);  // the child's end only reads
  m_fdWake = ok ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (!ok || m_fdWake < 0) {
    m_strError = std::string("cannot make pipes: ") + std::strerror(errno);
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &report[0], &report[1], &m_fdWake})
      CloseFd(fd);
    return false;
  }
  const pid_t parent = ::getpid();
  const char* workDir = options.strWorkDir.empty() ? nullptr : options.strWorkDir.c_str();

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Catches a parent that died before PR_SET_PDEATHSIG was set, which would otherwise leave this
    // child orphaned.
    if (::getppid() != parent) ::_exit(127);  // the parent ended before the line above
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The mask and dispositions inherited from the test's threads are reset, so the program starts
    // with default signal handling.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    ::dup2(in[1], 0);
    if (out[1] >= 0) ::dup2(out[1], 1);
    if (err[1] >= 0) ::dup2(err[1], 2);
    // dup2 clears close-on-exec, so it is set again on fd 3; when report[1] already is 3, it still
    // has the flag from pipe2.
    if (report[1] != 3) {
      ::dup2(report[1], 3);
      ::fcntl(3, F_SETFD, FD_CLOEXEC);
    }
    ::syscall(SYS_close_range, 4, ~0U, 0);
    if (workDir != nullptr && ::chdir(workDir) != 0) {
      const int e = errno;
      [[maybe_unused]] ssize_t n = ::write(3, &e, sizeof e);
      ::_exit(127);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    const int e = errno;
    [[maybe_unused]] ssize_t n = ::write(3, &e, sizeof e);
    ::_exit(127);
  }
  // errno is saved before the CloseFd calls below can change it.
  const int forkErrno = errno;
  // The parent closes the child's ends, so end of file on stdout and stderr shows when the child
  // is done.
  for (int* fd : {&in[1], &out[1], &err[1], &report[1]}) CloseFd(fd);
  if (pid < 0) {
    m_strError = std::string("fork: ") + std::strerror(forkErrno);
    for (int* fd : {&in[0], &out[0], &err[0], &report[0], &m_fdWake}) CloseFd(fd);
    return false;
  }
  int childErrno = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &childErrno, sizeof childErrno);
  } while (n < 0 && errno == EINTR);
  CloseFd(&report[0]);
  // Any bytes mean chdir or execve failed; the child has already exited with 127 and is reaped
  // here.
  if (n > 0) {
    ::waitpid(pid, nullptr, 0);
    m_strError = "cannot run " + program + ": " + std::strerror(childErrno);
    for (int* fd : {&in[0], &out[0], &err[0], &m_fdWake}) CloseFd(fd);
    return false;
  }
  m_pid = pid;
  m_fdStdin = in[0];
  // An uncaptured stream counts as ended from the start, so reading from it returns nothing at
  // once.
  m_out.bEnded = out[0] < 0;
  m_err.bEnded = err[0] < 0;
  const int fdOut = out[0], fdErr = err[0];
  m_reader = std::thread([this, fdOut, fdErr] { ReadAll(fdOut, fdErr); });
  return true;
}

void ChildProcess::ReadAll(int fdOut, int fdErr) {
  int fds[2] = {fdOut, fdErr};
  Stream* streams[2] = {&m_out, &m_err};
  char buf[4096];
  while (fds[0] >= 0 || fds[1] >= 0) {
    // The eventfd lets Stop end a blocking poll; poll ignores entries whose descriptor is -1.
    pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {m_fdWake, POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[2].revents & POLLIN) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || (p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(fds[i], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard lock(m_lock);
      Stream& s = *streams[i];
      // End of file or a read error flushes any unterminated text as a last line: "ab\ncd" then
      // EOF yields "ab" and "cd".
      if (n <= 0) {
        if (!s.partial.empty()) s.lines.push_back(std::move(s.partial));
        s.partial.clear();
        s.bEnded = true;
        CloseFd(&fds[i]);
      } else {
        s.partial.append(buf, size_t(n));
        for (size_t nl; (nl = s.partial.find('\n')) != std::string::npos;) {
          s.lines.push_back(s.partial.substr(0, nl));
          s.partial.erase(0, nl + 1);
        }
      }
      m_cv.notify_all();
    }
  }
  // After a wake-up or a poll error, both streams are marked ended, so waiting readers return
  // instead of blocking until their timeout.
  std::lock_guard lock(m_lock);
  for (int i = 0; i < 2; ++i) {
    CloseFd(&fds[i]);
    streams[i]->bEnded = true;
  }
  m_cv.notify_all();
}

bool ChildProcess::Write(std::string_view text) {
  // Loops over partial sends; it fails when stdin is already closed or send fails, while an empty
  // text always succeeds.
  while (!text.empty() && m_fdStdin >= 0) {
    const ssize_t n = ::send(m_fdStdin, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(size_t(n));
  }
  return text.empty();
}

void ChildProcess::CloseStdin() {
  CloseFd(&m_fdStdin);
}

std::optional<std::string> ChildProcess::Next(Stream* pStream, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  // Lines still queued after a stream ended are returned; nullopt means a timeout, or an ended
  // stream with nothing left.
  m_cv.wait_for(lock, timeout, [&] { return !pStream->lines.empty() || pStream->bEnded; });
  if (pStream->lines.empty()) return std::nullopt;
  std::string line = std::move(pStream->lines.front());
  pStream->lines.pop_front();
  return line;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  return Next(&m_out, timeout);
}

std::optional<std::string> ChildProcess::ReadStderrLine(std::chrono::milliseconds timeout) {
  return Next(&m_err, timeout);
}

// Non-matching lines are consumed and lost, and a single deadline covers all the reads.
std::optional<std::string> ChildProcess::WaitForLine(const std::function<bool(const std::string&)>& match,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return std::nullopt;
    std::optional<std::string> line = ReadLine(left);
    if (!line) return std::nullopt;
    if (match(*line)) return line;
  }
}

bool ChildProcess::StdoutEnded() {
  std::lock_guard lock(m_lock);
  // True only once the stream ended and every buffered line has been read.
  return m_out.bEnded && m_out.lines.empty();
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  // The status is cached after the first successful reap, since a second waitpid on the same pid
  // would fail.
  if (m_status) return m_status;
  if (m_pid <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_status = status;
      return m_status;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    // WNOHANG polling every 5 ms; a zero timeout checks exactly once.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ChildProcess::Running() {
  // This reaps the child as a side effect when it has exited.
  return m_pid > 0 && !Wait(std::chrono::milliseconds(0));
}

bool ChildProcess::Kill(int nSignal) {
  // Once the status is known, the pid is reaped and may belong to another process, so no signal is
  // sent.
  return m_pid > 0 && !m_status && ::kill(m_pid, nSignal) == 0;
}

// Escalates from SIGTERM to SIGKILL after grace, then waits up to 30 s; it returns the raw wait
// status, or -1 when there is none.
int ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (m_pid <= 0) return -1;
  if (!m_status) {
    Kill(SIGTERM);
    if (!Wait(grace)) {
      Kill(SIGKILL);
      Wait(std::chrono::seconds(30));
    }
  }
  CloseStdin();
  if (m_reader.joinable()) {
    // Writing to the eventfd wakes the reader's poll; without it, join could block forever on a
    // stream whose writer is still open.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_fdWake, &one, sizeof one);
    m_reader.join();
  }
  CloseFd(&m_fdWake);
  return m_status.value_or(-1);
}

T_RUN_RESULT RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                        std::string_view input) {
  T_RUN_RESULT result;
  ChildProcess child;
  T_SPAWN_OPTIONS options;
  options.argv = argv;
  options.bCaptureStderr = true;
  if (!child.Start(options)) {
    result.strError = child.error();
    return result;
  }
  // Closing stdin after the input lets a child that reads until end of file go on.
  child.Write(input);
  child.CloseStdin();
  const auto deadline = Clock::now() + timeout;
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  };
  while (auto line = child.ReadLine(left())) result.strOut += *line + "\n";
  while (auto line = child.ReadStderrLine(std::chrono::milliseconds(0))) result.strErr += *line + "\n";
  // The first loop already used up part of the deadline; only what remains is given to the exit.
  const std::optional<int> status = child.Wait(left());
  if (!status) {
    result.bTimedOut = true;
    // With zero grace, Stop sends SIGTERM, checks once and then kills.
    child.Stop(std::chrono::milliseconds(0));
    return result;
  }
  // Output that arrived after the last read.
  while (auto line = child.ReadLine(std::chrono::milliseconds(100))) result.strOut += *line + "\n";
  while (auto line = child.ReadStderrLine(std::chrono::milliseconds(100))) result.strErr += *line + "\n";
  // nExitCode is set only for a normal exit; a signal death leaves it as the result's default.
  if (WIFEXITED(*status)) result.nExitCode = WEXITSTATUS(*status);
  return result;
}

std::function<bool(const std::string&)> LineStartsWith(std::string prefix) {
  // rfind from position 0 can only match at the start, so this is a prefix test; an empty prefix
  // matches every line.
  return [prefix = std::move(prefix)](const std::string& line) { return line.rfind(prefix, 0) == 0; };
}

std::string BinPath(const std::string& name) {
  const char* dir = std::getenv("QUORVIX_BIN_DIR");
  // QUORVIX_BIN_DIR wins; otherwise programs are looked up beside the running test binary.
  if (dir != nullptr && *dir != '\0') return std::string(dir) + "/" + name;
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  const std::string path(self, size_t(n));
  // readlink does not terminate the text, so only the returned length n is used; "/a/b/tests" with
  // "beaconry" gives "/a/b/beaconry".
  return path.substr(0, path.rfind('/') + 1) + name;
}

void EndProcess(pid_t pid, std::chrono::milliseconds wait) {
  if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Only SIGTERM is sent; the loop just polls every 50 ms whether the pid still exists, until the
  // wait time runs out.
  while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace quorvix::test
