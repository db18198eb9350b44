// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/networkstate.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <string_view>

#include "platform/trace.h"
#include "protocol/netif.h"

namespace quorvix::service {

// Walks the getifaddrs list and stops at the first address that counts; an error from getifaddrs
// counts as no network.
bool HasNetwork() {
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) {
    platform::Trace("Error getting the local addresses, error = %d", errno);
    return false;
  }
  // With an explicit allow-list, an allowed loopback address that is up counts as a network;
  // without one, only non-loopback addresses do.
  const bool bExplicitList = !AllowedInterfaces().empty();
  bool bNetwork = false;
  for (ifaddrs* ifa = head; ifa != nullptr && !bNetwork; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET || ifa->ifa_name == nullptr) continue;
    if ((ifa->ifa_flags & IFF_UP) == 0) continue;
    // An address label such as "eth0:1" belongs to eth0.
    const std::string_view label(ifa->ifa_name);
    // The label "eth0:1" passes when either "eth0:1" itself or "eth0" is allowed.
    if (!InterfaceAllowed(label) && !InterfaceAllowed(label.substr(0, label.find(':')))) continue;
    const std::uint32_t dwAddr = ntohl(reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr.s_addr);
    const bool bLoopback = (ifa->ifa_flags & IFF_LOOPBACK) != 0 || (dwAddr >> 24) == 127;
    if (!bLoopback || bExplicitList) bNetwork = true;
  }
  ::freeifaddrs(head);
  return bNetwork;
}

}  // namespace quorvix::service
