// SPDX-License-Identifier: GPL-3.0-or-later
// The C library's allocator, tuned for a long-running process of many threads that mostly wait.
#pragma once

namespace quorvix::platform {

// Lets at most nArenas threads' worth of separate heaps exist. Every thread that allocates
// otherwise gets a heap of its own, and what one thread freed stays resident in its heap while
// another allocates elsewhere: a service of a dozen threads then holds megabytes it no longer
// uses. 0, or a negative errno when the library has no such setting (nothing changes).
int LimitAllocatorArenas(int nArenas);

}  // namespace quorvix::platform
