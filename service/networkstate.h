// SPDX-License-Identifier: GPL-3.0-or-later
// Whether this computer is on a network, as a scan needs to know.
#pragma once

namespace quorvix::service {

// True when an allowed interface (protocol/netif.h) is up with an IPv4 address that is not
// a loopback address, or when a loopback interface that is up was named in the allow-list
// itself (the lab and the demo run on "lo"). Without a network a scan tells every console
// that every server is gone.
bool HasNetwork();

}  // namespace quorvix::service
