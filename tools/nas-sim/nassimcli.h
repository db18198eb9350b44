// SPDX-License-Identifier: GPL-3.0-or-later
// nas-sim as a program: options, fleet, start, the control channel on standard input, and a
// clean end on SIGINT, SIGTERM or "quit". main() only hands over its arguments.
#pragma once

#include <string>
#include <vector>

namespace quorvix::nassim {

// args excludes the program name. Exit codes: 0 done, 1 the simulator could not start,
// 2 a bad command line or fleet file.
int RunNasSim(const std::vector<std::string>& args);

}  // namespace quorvix::nassim
