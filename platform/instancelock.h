// SPDX-License-Identifier: GPL-3.0-or-later
// Single-instance lock: an flock() on a lock file, held as long as the object (normally the
// whole life of the process). The kernel drops it when the process ends, however it ends,
// so a crashed instance never blocks the next one.
#pragma once

#include <string>

#include "platform/fd.h"

namespace quorvix::platform {

class InstanceLock {
 public:
  enum class Mode {
    kExclusive,  // one holder at a time: the per-user instance lock
    kShared,     // any number of holders: a marker that at least one instance runs
  };

  InstanceLock() = default;

  // Opens (creating, mode 0644) the lock file at `path` and takes the lock without
  // waiting. Returns 0 when held; -EWOULDBLOCK when another holder has it (another
  // instance runs); another negative errno when the file cannot be used. A symbolic link
  // at `path` is refused (-ELOOP). The descriptor is close-on-exec, so a program this
  // process starts never inherits the lock.
  int Acquire(const std::string& path, Mode mode = Mode::kExclusive);

  bool held() const { return fd_.valid(); }
  void Release() { fd_.reset(); }

 private:
  UniqueFd fd_;
};

// A machine-wide directory for lock files that every user can create files in:
// /run/lock when usable, else /tmp.
std::string MachineLockDir();

}  // namespace quorvix::platform
