// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/spawn.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/fd.h"

namespace quorvix::platform {
namespace {

// What the helper processes tell the caller through the status pipe.
struct Report {
  int kind;  // kPid or kError
  int value;
};
constexpr int kPid = 0;
constexpr int kError = 1;

// Only async-signal-safe calls below: the caller may have other threads.
void Send(int fd, int kind, int value) {
  Report report{kind, value};
  [[maybe_unused]] ssize_t n = ::write(fd, &report, sizeof report);
}

void MarkDescriptorsCloseOnExec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void RunProgram(char* const* argv, int statusFd) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);

  int null = ::open("/dev/null", O_RDWR);
  if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
      ::dup2(null, STDERR_FILENO) < 0) {
    Send(statusFd, kError, errno);
    ::_exit(127);
  }
  if (null > STDERR_FILENO) ::close(null);
  // The status pipe is already close-on-exec: it stays open until the exec succeeds.
  MarkDescriptorsCloseOnExec();

  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(argv[0], argv);
  Send(statusFd, kError, errno);
  ::_exit(127);
}

}  // namespace

pid_t SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -EINVAL;
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) return -EINVAL;
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -errno;
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);

  // No signal handler of the caller may run in the helper processes before their reset.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t middle = ::fork();
  if (middle == 0) {
    // Intermediate process: leaves the caller's session, starts the program and exits,
    // so that the program is adopted by init (or a subreaper) and not by the caller.
    if (::setsid() < 0) {
      Send(fds[1], kError, errno);
      ::_exit(1);
    }
    pid_t child = ::fork();
    if (child < 0) {
      Send(fds[1], kError, errno);
      ::_exit(1);
    }
    if (child == 0) RunProgram(args.data(), fds[1]);
    Send(fds[1], kPid, child);
    ::_exit(0);
  }
  int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (middle < 0) return -forkError;

  writeEnd.reset();
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }

  // The pipe ends when the program has been executed (close-on-exec) or its process ended.
  pid_t pid = 0;
  int error = 0;
  for (;;) {
    Report report;
    ssize_t n = ::read(readEnd.get(), &report, sizeof report);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof report)) break;
    if (report.kind == kPid) pid = report.value;
    if (report.kind == kError && error == 0) error = report.value;
  }
  if (error != 0) return -error;
  if (pid <= 0) return -ECHILD;
  return pid;
}

}  // namespace quorvix::platform
