// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/wollistener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/trace.h"
#include "protocol/netif.h"

namespace quorvix::nassim {

// Accepts 102 to 108 bytes: the 102-byte body plus up to six trailing bytes, which are not
// checked.
bool ParseMagicPacket(const uint8_t* pData, size_t nBytes, uint8_t byMac[6]) {
  constexpr size_t kSize = 6 + 16 * 6;
  if (pData == nullptr || nBytes < kSize || nBytes > kSize + 6) return false;
  for (size_t i = 0; i < 6; ++i)
    if (pData[i] != 0xFF) return false;
  // Copies 2 to 16 are each compared with the first copy, so every copy must equal the first.
  for (size_t k = 1; k < 16; ++k)
    if (std::memcmp(pData + 6, pData + 6 + 6 * k, 6) != 0) return false;
  std::memcpy(byMac, pData + 6, 6);
  return true;
}

CWolListener::~CWolListener() {
  Stop();
}

bool CWolListener::Start(int nPort, Callback callback, std::string* pWhy) {
  m_callback = std::move(callback);
  // Until both descriptors are moved into the members, the UniqueFd locals own them, so every
  // early return closes what was opened.
  quorvix::platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(nPort));
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  // IP_PKTINFO makes each datagram carry the index of the interface it arrived on, which Run
  // checks against the allowed interfaces.
  if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0 ||
      ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0 ||
      ::setsockopt(fd.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) < 0 ||
      ::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
    // errno comes from whichever of socket, setsockopt or bind failed first.
    if (pWhy) *pWhy = "cannot listen on UDP port " + std::to_string(nPort) + ": " + std::strerror(errno);
    return false;
  }
  quorvix::platform::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) {
    if (pWhy) *pWhy = std::string("eventfd: ") + std::strerror(errno);
    return false;
  }
  m_socket = std::move(fd);
  m_wake = std::move(wake);
  m_thread = std::thread([this] { Run(); });
  return true;
}

// Without a running thread there is nothing to wake, so a Stop before or after a failed Start does
// nothing.
void CWolListener::Stop() {
  if (!m_thread.joinable()) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(m_wake.get(), &one, sizeof one);
  m_thread.join();
}

void CWolListener::Run() {
  for (;;) {
    pollfd fds[2] = {{m_socket.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake event is checked first, so Stop ends the thread even while datagrams are pending.
    if (fds[1].revents & POLLIN) return;
    if ((fds[0].revents & (POLLIN | POLLERR)) == 0) continue;
    uint8_t buf[512];
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_DONTWAIT keeps a readiness report with no datagram from blocking; EAGAIN just polls
    // again.
    const ssize_t n = ::recvmsg(m_socket.get(), &msg, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return;
    }
    // Stays 0 when no packet-info record arrives, and InterfaceIndexAllowed then decides on index
    // 0.
    unsigned nIfIndex = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        nIfIndex = unsigned(info.ipi_ifindex);
      }
    }
    uint8_t mac[6];
    // A datagram longer than the 512-byte buffer is dropped, as is one from an interface that is
    // not allowed or one that is not a magic packet.
    if ((msg.msg_flags & MSG_TRUNC) || !InterfaceIndexAllowed(nIfIndex) ||
        !ParseMagicPacket(buf, size_t(n), mac))
      continue;
    m_callback(mac);
  }
}

}  // namespace quorvix::nassim
