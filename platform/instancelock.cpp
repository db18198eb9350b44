// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quorvix::platform {

int InstanceLock::Acquire(const std::string& path, Mode mode) {
  Release();
  int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  UniqueFd fd(::open(path.c_str(), O_RDWR | flags, 0644));
  // In a shared directory the file may belong to another user's instance; reading is
  // enough to take a lock on it. Without O_CREAT: with protected_regular a sticky
  // directory refuses even that on another user's file.
  if (!fd && errno == EACCES) fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!fd) return -errno;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return -errno;
  if (!S_ISREG(st.st_mode)) return -EINVAL;
  int op = (mode == Mode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int rc;
  do {
    rc = ::flock(fd.get(), op);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno == EWOULDBLOCK ? -EWOULDBLOCK : -errno;
  // The holder's pid in the file helps whoever wonders which process runs; it is never
  // read back, the lock alone decides.
  if (mode == Mode::kExclusive && ::ftruncate(fd.get(), 0) == 0) {
    char text[24];
    int len = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(::getpid()));
    [[maybe_unused]] ssize_t n = ::pwrite(fd.get(), text, static_cast<size_t>(len), 0);
  }
  fd_ = std::move(fd);
  return 0;
}

std::string MachineLockDir() {
  struct stat st;
  if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/run/lock", W_OK | X_OK) == 0)
    return "/run/lock";
  return "/tmp";
}

}  // namespace quorvix::platform
