// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program detached from the caller: the way a console launches the service.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quorvix::platform {

// Runs argv[0] (a path; no PATH search and never through a shell) with `argv` as its
// arguments and the caller's environment, as a background process of its own: in a new
// session without a controlling terminal, standard input and output and error on
// /dev/null, signal mask and ignored signals reset, only the three standard descriptors
// open. It is not the caller's child (the intermediate process is reaped at once), so it
// never becomes the caller's zombie.
//
// Returns its pid once the program has been executed, or a negative errno: -EINVAL for
// an empty argv, -ENOENT / -EACCES / -ENOEXEC when the program cannot be executed.
pid_t SpawnDetached(const std::vector<std::string>& argv);

}  // namespace quorvix::platform
