// SPDX-License-Identifier: GPL-3.0-or-later
// Scheduling of the calling thread: a thread whose work can wait (web probes) gives the CPU to
// the threads that must keep pace with the network (the packet path), however much of it there
// is to do.
#pragma once

namespace quorvix::platform {

// How much lower than the process's own a background thread runs (a nice value: at 10 it gets
// about a tenth of a CPU that a normal thread wants too).
inline constexpr int kBackgroundNice = 19;

// Lowers the calling thread's priority by `nice` steps. 0, or a negative errno (the thread then
// keeps its priority; a refusal is harmless).
int LowerThreadPriority(int nice = kBackgroundNice);

}  // namespace quorvix::platform
