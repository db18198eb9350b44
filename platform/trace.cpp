// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/fd.h"

namespace quorvix::platform {
namespace {

enum Sink : int { kUnread = -1, kOff = 0, kStderr, kSyslog, kFile };

// Lock order: g_mutex is a leaf; nothing else is taken while it is held.
std::mutex g_mutex;                // guards g_file, g_syslogOpen and changes of g_sink
std::atomic<int> g_sink{kUnread};  // read without the lock on the fast path
UniqueFd g_file;
bool g_syslogOpen = false;

const char* ProgramName() {
  return program_invocation_short_name;
}

// Caller holds g_mutex.
void LoadLocked() {
  g_file.reset();
  if (g_syslogOpen) {
    ::closelog();
    g_syslogOpen = false;
  }
  const char* value = std::getenv(kTraceEnv);
  if (value == nullptr || *value == '\0') {
    g_sink = kOff;
  } else if (std::strcmp(value, "stderr") == 0) {
    g_sink = kStderr;
  } else if (std::strcmp(value, "syslog") == 0) {
    ::openlog(ProgramName(), LOG_PID | LOG_NDELAY, LOG_USER);
    g_syslogOpen = true;
    g_sink = kSyslog;
  } else {
    g_file.reset(::open(value, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (g_file) {
      g_sink = kFile;
    } else {
      int err = errno;
      std::fprintf(stderr, "%s: cannot open trace file '%s' (%s); tracing is off\n", ProgramName(), value,
                   std::strerror(err));
      g_sink = kOff;
    }
  }
}

// Cuts back a trailing, incomplete UTF-8 sequence left by truncation.
std::size_t TrimPartialUtf8(const char* text, std::size_t len) {
  std::size_t start = len;
  // Find the lead byte of the last character (at most 3 continuation bytes back).
  while (start > 0 && len - start < 4 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
    --start;
  if (start == 0) return len;
  unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t have = len - (start - 1);
  return have < need ? start - 1 : len;
}

void WriteAll(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a trace sink that fails must never disturb the program
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
}

// Formats one line (cut, control characters made spaces) into `line`, which has room for
// kTraceLineMax + 2 bytes; returns its length without the line feed, or -1.
int FormatLine(char* line, const char* format, va_list args) {
  int wanted = std::vsnprintf(line, kTraceLineMax + 1, format, args);
  if (wanted < 0) return -1;
  std::size_t len = static_cast<std::size_t>(wanted);
  if (len > kTraceLineMax) len = TrimPartialUtf8(line, kTraceLineMax);
  for (std::size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7F) line[i] = ' ';
  }
  line[len] = '\n';
  line[len + 1] = '\0';
  return static_cast<int>(len);
}

// Caller holds g_mutex. Writes a formatted line to the configured sink.
void WriteSinkLocked(char* line, std::size_t len, int priority) {
  switch (g_sink.load(std::memory_order_relaxed)) {
    case kStderr:
      WriteAll(STDERR_FILENO, line, len + 1);
      break;
    case kSyslog:
      line[len] = '\0';
      ::syslog(priority, "%s", line);
      line[len] = '\n';
      break;
    case kFile: {
      auto now = std::chrono::system_clock::now();
      std::time_t secs = std::chrono::system_clock::to_time_t(now);
      auto millis =
          std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
      std::tm tm{};
      ::localtime_r(&secs, &tm);
      char stamp[96];
      std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
      std::snprintf(stamp + n, sizeof stamp - n, ".%03d %s[%d]: ", static_cast<int>(millis), ProgramName(),
                    static_cast<int>(::getpid()));
      // One write per line: with O_APPEND, lines of several processes sharing the file
      // never interleave.
      std::string out = std::string(stamp) + std::string(line, len + 1);
      WriteAll(g_file.get(), out.data(), out.size());
      break;
    }
    default:
      break;
  }
}

// True when standard error is open and is not /dev/null (a detached process has it there).
bool StderrLeadsSomewhere() {
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0) return false;
  struct stat null {};
  if (::stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev) return false;
  return true;
}

}  // namespace

bool TraceEnabled() {
  if (g_sink.load(std::memory_order_acquire) == kUnread) {
    std::lock_guard lock(g_mutex);
    if (g_sink == kUnread) LoadLocked();
  }
  return g_sink.load(std::memory_order_acquire) != kOff;
}

void TraceReload() {
  std::lock_guard lock(g_mutex);
  LoadLocked();
}

void TraceV(const char* format, va_list args) {
  if (!TraceEnabled()) return;

  char line[kTraceLineMax + 2];
  int len = FormatLine(line, format, args);
  if (len < 0) return;
  std::lock_guard lock(g_mutex);
  WriteSinkLocked(line, static_cast<std::size_t>(len), LOG_DEBUG);
}

void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  TraceV(format, args);
  va_end(args);
}

void TraceError(const char* format, ...) {
  TraceEnabled();  // reads the sink setting on first use
  char line[kTraceLineMax + 2];
  va_list args;
  va_start(args, format);
  int formatted = FormatLine(line, format, args);
  va_end(args);
  if (formatted < 0) return;
  const auto len = static_cast<std::size_t>(formatted);

  std::lock_guard lock(g_mutex);
  const int sink = g_sink.load(std::memory_order_relaxed);
  WriteSinkLocked(line, len, LOG_ERR);
  if (StderrLeadsSomewhere()) {
    if (sink == kStderr) return;
    std::string out = std::string(ProgramName()) + ": " + std::string(line, len + 1);
    WriteAll(STDERR_FILENO, out.data(), out.size());
  } else if (sink != kSyslog) {
    line[len] = '\0';
    ::syslog(LOG_USER | LOG_ERR, "%s", line);
  }
}

}  // namespace quorvix::platform
