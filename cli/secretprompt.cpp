// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/secretprompt.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "platform/fd.h"

namespace quorvix::cli {
namespace {

// The terminal state to restore when the user interrupts the prompt (echo must come back).
int g_ttyFd = -1;
// Copy of the settings PromptSecret changed, read by the signal handler. It is meaningful only
// while g_ttyFd is not -1.
termios g_saved;
// The handlers that were in place before the prompt, put back once the line has been read.
struct sigaction g_oldInt, g_oldTerm, g_oldHup;

// Puts echo back, then restores the default disposition and raises the signal again, so the
// process ends as that signal would have ended it. Outside a prompt g_ttyFd is -1 and only the
// re-raise happens.
void RestoreAndReraise(int sig) {
  if (g_ttyFd >= 0) ::tcsetattr(g_ttyFd, TCSAFLUSH, &g_saved);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

// `any` turns true at the first character read, so a bare "\n" gives true with an empty secret,
// while end of input before any character gives false. A last line without a newline is still
// accepted.
bool ReadSecretLine(std::FILE* in, std::string& secret) {
  secret.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    secret.push_back(static_cast<char>(c));
  }
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return any;
}

bool PromptSecret(const std::string& prompt, std::string& secret, std::string* why) {
  // Opening /dev/tty lets the prompt work while standard input and output are redirected. O_NOCTTY
  // keeps it from becoming a controlling terminal.
  platform::UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty) {
    if (why) *why = "no terminal to ask for the password on; give it on standard input with --password-stdin";
    return false;
  }
  termios saved;
  // When tcgetattr fails, the line is still read, but echo is left as it is and no signal handlers
  // are installed.
  const bool bTerminal = ::tcgetattr(tty.get(), &saved) == 0;
  if (bTerminal) {
    // The globals are filled before the handlers are installed, so a signal arriving at any point
    // finds valid state to restore.
    g_saved = saved;
    g_ttyFd = tty.get();
    struct sigaction sa {};
    sa.sa_handler = &RestoreAndReraise;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &g_oldInt);
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
    ::sigaction(SIGHUP, &sa, &g_oldHup);
    termios quiet = saved;
    // ECHO is cleared so the typed characters stay hidden. ECHONL still echoes the newline, so the
    // cursor moves on after Enter.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty.get(), TCSAFLUSH, &quiet);
  }
  ssize_t ignored = ::write(tty.get(), prompt.data(), prompt.size());
  (void)ignored;

  secret.clear();
  bool bLine = false;
  for (;;) {
    char c;
    const ssize_t n = ::read(tty.get(), &c, 1);
    // A read interrupted by a signal that was handled and returned is simply retried. Zero means
    // end of input and stops the loop, as does any other error.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      bLine = true;
      break;
    }
    secret.push_back(c);
  }
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();

  // The terminal is restored before the old handlers return, so no signal can arrive in between
  // and leave echo off.
  if (bTerminal) {
    ::tcsetattr(tty.get(), TCSAFLUSH, &saved);
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    ::sigaction(SIGHUP, &g_oldHup, nullptr);
    g_ttyFd = -1;
  }
  // An empty typed line counts as an answer, because bLine is set. Only end of input with nothing
  // read is treated as no password.
  if (!bLine && secret.empty()) {
    if (why) *why = "no password was typed";
    return false;
  }
  return true;
}

}  // namespace quorvix::cli
