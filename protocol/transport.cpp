// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/magicpacket.h"
#include "protocol/nascodec.h"
#include "protocol/netif.h"
#include "protocol/packet.h"
#include "protocol/random.h"
#include "protocol/scramble.h"

namespace quorvix {
inline namespace protocol {

namespace {

constexpr int kLastSentBytes = 52;
constexpr int kRingSize = 4;
constexpr int kFirstWaitMs = 10 * 1000;
constexpr int kLaterWaitMs = 600 * 1000;
// Datagrams read in a row before the loop looks at its wake-up and its deadline again.
constexpr int kReceiveBurst = 64;
// How long the receive loop trusts its last answer of the interface allow-list.
constexpr auto kInterfaceCacheTime = std::chrono::seconds(1);

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// Process-wide transport state, shared by every sending thread and every receive loop.
// Lock order: s_stateLock and s_loopsLock are never held together, and neither is held
// across a blocking socket call.
struct TransportState {
  uint32_t dwSequence = NextRandom32();  // low 8 bits go into header byte 14
  uint8_t byLastSent[kLastSentBytes] = {};
  uint8_t byRing[kRingSize][kPacketHeaderSize] = {};  // last accepted headers, as they arrived
  int nRingPos = 0;                                   // the oldest entry
};
std::mutex s_stateLock;  // guards State()

TransportState& State() {
  static TransportState s_state;
  return s_state;
}

// Running receive loops, so that StopReceiver can wake them without the network.
struct LoopWaker {
  std::atomic<int>* pStop;
  int nEventFd;
};
std::mutex s_loopsLock;  // guards s_loops
std::vector<LoopWaker> s_loops;

int PortOrDefault(int nPort) {
  return nPort == 0 ? kDiscoveryPort : nPort;
}
bool ValidPort(int nPort) {
  return nPort >= 0 && nPort <= 0xFFFF;
}

// The first 52 bytes of a packet as the last-sent memory holds them; bytes beyond a short
// packet's length are not the packet's and may lie beyond its buffer, so they count as 0.
void HeadImage(const uint8_t* p, uint8_t out[kLastSentBytes]) {
  const int n = std::min(PacketLength(p), kLastSentBytes);
  std::memcpy(out, p, size_t(n));
  std::memset(out + n, 0, size_t(kLastSentBytes - n));
}

sockaddr_in Ipv4(uint32_t dwAddr, int nPort) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(nPort));
  sa.sin_addr.s_addr = dwAddr;
  return sa;
}

int SendFromAddress(uint8_t* pPacket, uint32_t dwLocal, int nPort) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  UniqueFd sock(fd);
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) return -errno;
  const sockaddr_in local = Ipv4(dwLocal, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) return -errno;

  int rc;
  {
    std::lock_guard lock(s_stateLock);
    TransportState& st = State();
    uint8_t head[kLastSentBytes];
    HeadImage(pPacket, head);
    if (std::memcmp(head, st.byLastSent, sizeof head) != 0) {
      // A packet is numbered once; the same buffer resent later keeps its number.
      if (pPacket[kPktOffMode] == kPktModePlain) pPacket[kPktOffSequence] = uint8_t(st.dwSequence++);
      HeadImage(pPacket, st.byLastSent);
    }
    rc = ScramblePacket(pPacket);
    if (rc == QV_OK) {
      SealPacket(pPacket);
      HeadImage(pPacket, st.byLastSent);
    }
  }
  // A packet that could not be scrambled does not go out plain.
  if (rc < 0) return rc;

  const int nLength = PacketLength(pPacket);
  const sockaddr_in dest = Ipv4(INADDR_BROADCAST, nPort);
  const ssize_t n =
      ::sendto(fd, pPacket, size_t(nLength), 0, reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
  if (n < 0) return -errno;
  if (n != nLength) return -EIO;
  return 0;
}

void Pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(kRepeatPauseMs));
}

// Builds a header-only packet of the command in the caller's 52-byte buffer.
uint8_t* HeaderOnly(uint8_t (&buf)[kLastSentBytes], int nCommand) {
  uint8_t* p = buf;
  InitPacket(&p, sizeof buf, nCommand);
  return p;
}

void RegisterLoop(std::atomic<int>* pStop, int nEventFd) {
  std::lock_guard lock(s_loopsLock);
  s_loops.push_back({pStop, nEventFd});
}

void UnregisterLoop(int nEventFd) {
  std::lock_guard lock(s_loopsLock);
  std::erase_if(s_loops, [nEventFd](const LoopWaker& w) { return w.nEventFd == nEventFd; });
}

void WakeLoops(std::atomic<int>* pStop) {
  std::lock_guard lock(s_loopsLock);
  for (const LoopWaker& w : s_loops) {
    if (w.pStop != pStop) continue;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(w.nEventFd, &one, sizeof one);
  }
}

// True when the header repeats one of the last accepted ones; otherwise it takes the place of
// the oldest.
bool SeenBefore(const uint8_t* pHeader) {
  std::lock_guard lock(s_stateLock);
  TransportState& st = State();
  for (const auto& entry : st.byRing)
    if (std::memcmp(entry, pHeader, kPacketHeaderSize) == 0) return true;
  std::memcpy(st.byRing[st.nRingPos], pHeader, kPacketHeaderSize);
  st.nRingPos = (st.nRingPos + 1) % kRingSize;
  return false;
}

// One datagram of nBytes in buf (which has room for the free-space marker after 2048 bytes).
void HandleDatagram(uint8_t* buf, size_t nBytes, NAS_PACKET_CALLBACK pfnCallback, void* pUser) {
  int nLength = 0;
  if (CheckDatagram(buf, nBytes, &nLength) < 0) return;
  if (SeenBefore(buf)) return;
  // A payload that cannot be unscrambled would parse as noise.
  if (UnscramblePacket(buf) < 0) return;
  buf[kPktOffFlags] &= uint8_t(~kPktFlagOwned);
  const uint16_t wFree = uint16_t(kPacketMaxSize - nLength);
  std::memcpy(buf + nLength, &wFree, sizeof wFree);
  T_NAS_INFO info;
  if (ParsePacket(&info, buf) >= 0) pfnCallback(&info, buf, int(nBytes), pUser);
}

// One magic packet from a fresh socket bound to *pLocal.
int SendMagicFrom(const MagicPacket& magic, const uint32_t* pLocal, uint32_t dwAddr, int nPort) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -errno;
  UniqueFd sock(fd);
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) return -errno;
  if (pLocal != nullptr) {
    const sockaddr_in local = Ipv4(*pLocal, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) return -errno;
  }
  const sockaddr_in dest = Ipv4(dwAddr, nPort);
  const ssize_t n =
      ::sendto(fd, magic.data(), magic.size(), 0, reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
  if (n < 0) return -errno;
  if (size_t(n) != magic.size()) return -EIO;
  return 0;
}

int SendBuilt(const T_NAS_INFO* pInfo, int nCommand, int nCount, int nPort) {
  if (pInfo == nullptr || pInfo->byCommand != nCommand || nCount < 0 || !ValidPort(nPort)) return QV_EINVAL;
  OwnedPacket packet;
  const int rc = BuildPacket(packet.addr(), 512, pInfo);
  if (rc < 0) return rc;
  return SendPacketRepeated(packet.get(), nCount, nPort);
}

}  // namespace

int SendPacket(uint8_t* pPacket, int nPort) {
  if (pPacket == nullptr || !ValidPort(nPort)) return QV_EINVAL;
  // Refused here rather than once per address, and never reported as sent.
  const int rc = CheckPacket(pPacket, nullptr);
  if (rc < 0) return rc;
  std::vector<T_LOCAL_ADDR> addrs;
  if (LocalAddresses(&addrs) < 0) return -1;
  for (const T_LOCAL_ADDR& a : addrs) SendFromAddress(pPacket, a.dwAddr, PortOrDefault(nPort));
  return 0;
}

int SendPacketRepeated(uint8_t* pPacket, int nCount, int nPort) {
  if (nCount < 0) return QV_EINVAL;
  for (int i = 0; i < nCount; ++i) {
    if (i > 0) Pause();
    const int rc = SendPacket(pPacket, nPort);
    if (rc < 0) return rc;
  }
  return 0;
}

int SendDiscovery(int nCount, int nPort) {
  uint8_t buf[kLastSentBytes];
  return SendPacketRepeated(HeaderOnly(buf, kNasCmdDiscover), nCount, nPort);
}

int StopReceiver(std::atomic<int>* pStop, int nPort) {
  if (pStop == nullptr) return QV_EINVAL;
  pStop->store(1);
  WakeLoops(pStop);
  uint8_t buf[kLastSentBytes];
  return SendPacket(HeaderOnly(buf, kNasCmdWakeup), nPort);
}

int WakeOnLanPort() {
  const char* env = std::getenv("QUORVIX_WOL_PORT");
  if (env == nullptr || *env == '\0') return kWakeOnLanPort;
  char* end = nullptr;
  const long v = std::strtol(env, &end, 10);
  if (*end != '\0' || v < 1 || v > 0xFFFF) return kWakeOnLanPort;
  return int(v);
}

int SendWakeOnLan(const char* pszMac, uint32_t dwAddr, int nCount) {
  if (nCount < 0) return QV_EINVAL;
  MagicPacket magic;
  const int rc = BuildMagicPacket(pszMac, &magic);
  if (rc < 0) return rc;
  const int nPort = WakeOnLanPort();

  // Each round leaves once from every allowed local address, bound to it, as discovery does:
  // a server wired to this computer with static addresses and no default route is reached
  // (an unbound socket would find no route), and nothing leaves through another interface.
  std::vector<T_LOCAL_ADDR> sources;
  if (LocalAddresses(&sources) < 0) return -1;
  if (sources.empty()) return -ENETUNREACH;
  for (int i = 0; i < nCount; ++i) {
    if (i > 0) Pause();
    int nLastError = 0;
    bool bAny = false;
    for (const T_LOCAL_ADDR& a : sources) {
      const int sent = SendMagicFrom(magic, &a.dwAddr, dwAddr, nPort);
      if (sent < 0) {
        nLastError = sent;
      } else {
        bAny = true;
      }
    }
    if (!bAny) return nLastError;
  }
  return 0;
}

int ReceiveLoop(std::atomic<int>* pStop, NAS_PACKET_CALLBACK pfnCallback, void* pUser, int nPort,
                int nDeadline) {
  return ReceiveLoop(pStop, pfnCallback, pUser, nPort, nDeadline, T_RECEIVE_OPTIONS{});
}

int ReceiveLoop(std::atomic<int>* pStop, NAS_PACKET_CALLBACK pfnCallback, void* pUser, int nPort,
                int nDeadline, const T_RECEIVE_OPTIONS& options) {
  if (pStop == nullptr || pfnCallback == nullptr || !ValidPort(nPort)) return QV_EINVAL;

  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  UniqueFd sock(fd);
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) return 0;
  // Every program on the host bound to the port gets its own copy of each broadcast.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) return 0;
  // The arrival interface, for the allow-list.
  if (::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) < 0) return 0;
  // The drop count comes with every datagram once asked for.
  if (options.pDropped != nullptr) ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  if (options.nRcvBufBytes > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.nRcvBufBytes, sizeof options.nRcvBufBytes);
  const sockaddr_in any = Ipv4(INADDR_ANY, PortOrDefault(nPort));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) < 0) return 0;

  const int efd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (efd < 0) return 0;
  UniqueFd waker(efd);
  RegisterLoop(pStop, efd);
  if (options.pfnOnSocket) options.pfnOnSocket(fd, pUser);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(nDeadline > 0 ? nDeadline : 0);
  int nWaitMs = nDeadline > 0 ? std::min(nDeadline, kLaterWaitMs / 1000) * 1000 : kFirstWaitMs;

  // 2048 bytes of datagram and room for the free-space marker right after a full packet.
  alignas(8) uint8_t buf[kPacketMaxSize + 4];
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(uint32_t))];
  unsigned nCachedIndex = 0;
  bool bCachedAllowed = false;
  Clock::time_point cachedAt{};
  bool bFailed = false;
  while (pStop->load() == 0) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {efd, POLLIN, 0}};
    const int nReady = ::poll(fds, 2, nWaitMs);
    if (nReady < 0 && errno != EINTR) break;
    if (nReady > 0 && (fds[1].revents & POLLIN)) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(efd, &count, sizeof count);
    }
    // A burst is read without a poll per datagram: a flood must cost as little per datagram as
    // can be, or the socket's buffer overflows and answers of real servers are lost with it.
    for (int nRead = 0;
         nReady > 0 && (fds[0].revents & (POLLIN | POLLERR)) && nRead < kReceiveBurst && pStop->load() == 0;
         ++nRead) {
      if (options.pInHand != nullptr) options.pInHand->store(1);
      iovec iov{buf, kPacketMaxSize};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
      if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
        bFailed = true;
        break;
      }
      if (n < 0 && errno != EINTR) break;  // drained
      // A datagram larger than any packet is not one; it is dropped, the loop goes on.
      if (n >= 0 && (msg.msg_flags & MSG_TRUNC) == 0) {
        unsigned nIfIndex = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
          if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            nIfIndex = unsigned(info.ipi_ifindex);
          } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL &&
                     options.pDropped != nullptr) {
            uint32_t nDropped = 0;
            std::memcpy(&nDropped, CMSG_DATA(c), sizeof nDropped);
            options.pDropped->store(nDropped);
          }
        }
        // The allow-list answer for an interface is kept for a moment: looking it up costs
        // system calls, and a burst arrives on one interface.
        const auto now = Clock::now();
        if (nIfIndex != nCachedIndex || now - cachedAt >= kInterfaceCacheTime) {
          nCachedIndex = nIfIndex;
          bCachedAllowed = InterfaceIndexAllowed(nIfIndex);
          cachedAt = now;
        }
        if (bCachedAllowed) HandleDatagram(buf, size_t(n), pfnCallback, pUser);
      }
    }
    if (options.pInHand != nullptr) options.pInHand->store(0);
    if (bFailed) break;
    if (nDeadline > 0) {
      const auto now = Clock::now();
      if (now >= deadline) break;
      // The deadline is honoured even when nothing arrives.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      nWaitMs = int(std::min<long long>(left, kLaterWaitMs));
    } else {
      nWaitMs = kLaterWaitMs;
    }
  }
  UnregisterLoop(efd);
  return 0;
}

int SendAnnouncement(const T_NAS_INFO* pInfo, int nCount, int nPort) {
  return SendBuilt(pInfo, kNasCmdAnnounce, nCount, nPort);
}
int SendRequest(const T_NAS_INFO* pInfo, int nCount, int nPort) {
  return SendBuilt(pInfo, kNasCmdRequest, nCount, nPort);
}
int SendAnswer(const T_NAS_INFO* pInfo, int nCount, int nPort) {
  return SendBuilt(pInfo, kNasCmdAnswer, nCount, nPort);
}
int SendWithdrawal(const T_NAS_INFO* pInfo, int nCount, int nPort) {
  return SendBuilt(pInfo, kNasCmdWithdraw, nCount, nPort);
}

}  // namespace protocol
}  // namespace quorvix
