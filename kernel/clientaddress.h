// SPDX-License-Identifier: GPL-3.0-or-later
// The address of this computer as a server sees it: the local IPv4 address the routing table
// picks to reach the server. Requests carry it (szClientIp) so that the server can tell the
// computer; the host name's address is no good here, on Debian it is 127.0.1.1.
#pragma once

#include <cstdint>
#include <string>

namespace quorvix {

// Dotted local address that routes to dwServer (network byte order); empty when there is no
// route or dwServer is 0. Asks the kernel with a connected UDP socket: nothing is sent.
std::string RoutedLocalAddress(uint32_t dwServer);

}  // namespace quorvix
