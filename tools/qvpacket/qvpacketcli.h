// SPDX-License-Identifier: GPL-3.0-or-later
// qvpacket: decodes, encodes and (un)scrambles discovery packets for people who debug the
// protocol. The program's main() only hands its arguments and streams to RunQvpacket.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvix::qvpacket {

// args excludes the program name. Returns the exit code: 0 done, 2 bad input or usage.
int RunQvpacket(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace quorvix::qvpacket
