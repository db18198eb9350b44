// SPDX-License-Identifier: GPL-3.0-or-later
// The network lab check: tests that send or receive discovery, Wake-on-LAN or portal
// traffic run only inside the isolated namespace that scripts/lab.sh makes.
#pragma once

#include <string>

namespace quorvix::test {

// True when this process runs inside the lab: scripts/lab.sh marked the environment and
// no network interface other than lo and the lab's own qv* veth ends is visible.
// On false, *why says what is wrong.
bool InLab(std::string* why);

// Ends the process with a loud message (exit code 2) unless InLab() holds.
void RequireLab();

}  // namespace quorvix::test
