// SPDX-License-Identifier: GPL-3.0-or-later
#include "kernel/clientaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/fd.h"
#include "protocol/transport.h"

namespace quorvix {

// 0 and INADDR_NONE are refused before any socket is made. getsockname then reads the source
// address the kernel chose for the connected socket. The port only completes the destination
// address.
std::string RoutedLocalAddress(uint32_t dwServer) {
  if (dwServer == 0 || dwServer == INADDR_NONE) return {};
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kDiscoveryPort);
  to.sin_addr.s_addr = dwServer;
  // connect() on a datagram socket only picks the route and the source address.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return {};
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return {};
  // An unspecified source address is reported as no address.
  if (local.sin_addr.s_addr == 0) return {};
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) == nullptr) return {};
  return text;
}

}  // namespace quorvix
