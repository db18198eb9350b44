// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/datagramcapture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvix::test {

// The zeroed address is INADDR_ANY, so the socket receives on every local address. A failed bind
// is only an EXPECT: the object stays usable, and Collect then usually gets nothing.
DatagramCapture::DatagramCapture(int nPort) {
  m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // SO_REUSEADDR lets the port be shared with other sockets that also set it. IP_PKTINFO makes
  // each datagram carry its arrival interface index as control data, which Collect reads.
  const int on = 1;
  ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(nPort));
  EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << std::strerror(errno);
}

DatagramCapture::~DatagramCapture() {
  ::close(m_fd);
}

std::vector<CapturedDatagram> DatagramCapture::Collect(std::chrono::milliseconds quiet) {
  std::vector<CapturedDatagram> out;
  for (;;) {
    pollfd p{m_fd, POLLIN, 0};
    // A time-out (0) or error (<0) ends collection. Each datagram restarts the quiet wait, so
    // steady traffic keeps Collect running.
    if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return out;
    uint8_t buf[4096];
    uint8_t control[256];
    sockaddr_in from{};
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(m_fd, &msg, 0);
    if (n < 0) return out;
    CapturedDatagram d;
    d.bytes.assign(buf, buf + n);
    char text[INET_ADDRSTRLEN];
    d.strFrom = inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    // Only the IP_PKTINFO message is used. If if_indextoname fails, strIf stays empty.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        // Copied out rather than cast, since CMSG_DATA need not be aligned for in_pktinfo.
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        char name[IF_NAMESIZE] = {};
        if (if_indextoname(static_cast<unsigned>(info.ipi_ifindex), name)) d.strIf = name;
      }
    }
    out.push_back(std::move(d));
  }
}

}  // namespace quorvix::test
