// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/allocator.h"

#include <cerrno>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvix::platform {

int LimitAllocatorArenas(int nArenas) {
#if defined(__GLIBC__)
  // mallopt reports success with 1; any other result becomes -EINVAL.
  return ::mallopt(M_ARENA_MAX, nArenas) == 1 ? 0 : -EINVAL;
#else
  (void)nArenas;
  return -ENOSYS;
#endif
}

}  // namespace quorvix::platform
