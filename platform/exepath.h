// SPDX-License-Identifier: GPL-3.0-or-later
// Where the running program lives, to find the programs installed beside it.
#pragma once

#include <string>

namespace quorvix::platform {

// Absolute path of the running executable (from /proc/self/exe). 0 or a negative errno.
int ExecutablePath(std::string& path);

// Directory of the running executable, without a trailing '/'. 0 or a negative errno.
int ExecutableDir(std::string& dir);

}  // namespace quorvix::platform
