// SPDX-License-Identifier: GPL-3.0-or-later
// qvpacket: the packet debugging tool; everything it does is in RunQvpacket.
#include <iostream>
#include <string>
#include <vector>

#include "tools/qvpacket/qvpacketcli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quorvix::qvpacket::RunQvpacket(args, std::cin, std::cout, std::cerr);
}
