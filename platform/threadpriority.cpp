// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/threadpriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace quorvix::platform {

int LowerThreadPriority(int nice) {
  // On Linux a nice value belongs to the thread: PRIO_PROCESS with the thread's own id.
  const auto tid = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0) return -errno;
  if (::setpriority(PRIO_PROCESS, tid, current + nice) != 0) return -errno;
  return 0;
}

}  // namespace quorvix::platform
