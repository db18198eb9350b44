// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fd.h"

#include <unistd.h>

namespace quorvix::platform {

void UniqueFd::reset(int fd) {
  int old = std::exchange(fd_, fd);
  // close() may report EINTR, but on Linux the descriptor is gone either way; retrying
  // could close a descriptor another thread just received.
  if (old >= 0) ::close(old);
}

}  // namespace quorvix::platform
