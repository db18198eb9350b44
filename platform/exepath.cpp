// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/exepath.h"

#include <unistd.h>

#include <cerrno>

namespace quorvix::platform {

int ExecutablePath(std::string& path) {
  // readlink neither terminates nor reports truncation, so a result that fills the buffer may be
  // cut. The buffer doubles (256, 512, ...) until the result fits, and the search gives up at
  // 65536 bytes.
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return -errno;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      break;
    }
    if (buffer.size() >= 65536) return -ENAMETOOLONG;
    buffer.resize(buffer.size() * 2);
  }
  // The kernel marks a program whose file was replaced or removed since it started.
  constexpr std::string_view kDeleted = " (deleted)";
  if (buffer.size() > kDeleted.size() && buffer.ends_with(kDeleted))
    buffer.resize(buffer.size() - kDeleted.size());
  // Only an absolute path is accepted; an empty or relative result is refused.
  if (buffer.empty() || buffer.front() != '/') return -ENOENT;
  path = std::move(buffer);
  return 0;
}

int ExecutableDir(std::string& dir) {
  std::string path;
  if (int rc = ExecutablePath(path); rc != 0) return rc;
  std::size_t slash = path.rfind('/');
  // The path always starts with '/', so rfind finds a slash. "/prog" gives "/", and "/usr/bin/x"
  // gives "/usr/bin".
  dir = slash == 0 ? "/" : path.substr(0, slash);
  return 0;
}

}  // namespace quorvix::platform
