// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/quitsignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/trace.h"

namespace quorvix {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The write end, for the handler; -1 while no object is installed.
volatile sig_atomic_t g_nWriteFd = -1;
// g_fds[0] is the read end the notifier watches; g_fds[1] is the write end the handler uses.
int g_fds[2] = {-1, -1};

// errno is restored because write may change it under the interrupted code; the non-blocking
// socket drops the byte when full instead of hanging the handler.
extern "C" void OnQuitSignal(int signalNumber) {
  // Async-signal-safe: one byte naming the signal, nothing else.
  const int saved = errno;
  const int fd = g_nWriteFd;
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

CQuitSignals::CQuitSignals(QObject* parent) : QObject(parent) {
  // A second object installs nothing and reports IsInstalled false.
  if (g_nWriteFd >= 0) return;  // another object has them
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_fds) != 0) {
    platform::Trace("[CQuitSignals] no socket pair: %d", errno);
    return;
  }
  g_nWriteFd = g_fds[1];
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // Slow system calls interrupted by these signals resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) ::sigaction(s, &action, nullptr);
  m_pNotifier = std::make_unique<QSocketNotifier>(g_fds[0], QSocketNotifier::Read);
  connect(m_pNotifier.get(), &QSocketNotifier::activated, this, &CQuitSignals::OnReadable);
}

CQuitSignals::~CQuitSignals() {
  // An object that never installed leaves the other object's handlers and sockets alone.
  if (!m_pNotifier) return;
  m_pNotifier.reset();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) ::sigaction(s, &action, nullptr);
  g_nWriteFd = -1;
  ::close(g_fds[0]);
  ::close(g_fds[1]);
  g_fds[0] = g_fds[1] = -1;
}

void CQuitSignals::OnReadable() {
  unsigned char bytes[16];
  // At most 16 signals per wake; bytes left over keep the socket readable, so the notifier fires
  // again. A failed read gives -1 and emits nothing.
  const ssize_t n = ::read(g_fds[0], bytes, sizeof bytes);
  for (ssize_t i = 0; i < n; ++i) {
    platform::Trace("[CQuitSignals] signal %d: closing", bytes[i]);
    emit quitRequested(bytes[i]);
  }
}

}  // namespace quorvix
