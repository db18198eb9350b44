// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fakenas.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"

namespace quorvix::test {

using Clock = std::chrono::steady_clock;

// Stop joins the thread before the socket is closed, so Loop never polls a closed descriptor.
FakeNas::~FakeNas() {
  Stop();
}

bool FakeNas::Start(int nPort) {
  // SOCK_CLOEXEC keeps child programs from inheriting the port; SO_BROADCAST permits sends to
  // broadcast addresses.
  m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return false;
  const int on = 1;
  ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  const int buf = 4 * 1024 * 1024;
  ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(nPort));
  // On failure the descriptor is reset to -1 and no thread starts, so Stop closes nothing twice.
  if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  m_thread = std::thread(&FakeNas::Loop, this);
  return true;
}

// Loop notices m_bStop within one 10 ms poll.
void FakeNas::Stop() {
  m_bStop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void FakeNas::AddServer(const T_NAS_INFO& info, std::chrono::milliseconds delay) {
  std::lock_guard lock(m_lock);
  m_servers.push_back({info, delay});
}

void FakeNas::RemoveServer(const std::string& hostId) {
  std::lock_guard lock(m_lock);
  std::erase_if(m_servers, [&](const Server& s) { return hostId == s.info.szHostId; });
}

void FakeNas::OnRequest(RequestHandler handler) {
  std::lock_guard lock(m_lock);
  m_handler = std::move(handler);
}

// A negative BuildPacket result is returned and nothing is sent. Runs on the caller's thread or on
// Loop's.
int FakeNas::Send(const T_NAS_INFO& info) {
  OwnedPacket packet;
  if (int rc = BuildPacket(packet.addr(), 512, &info); rc < 0) return rc;
  return SendPacket(packet.get(), 0);
}

// A copy taken under the lock, so the caller can read it while Loop keeps appending.
std::vector<FakeReceived> FakeNas::Received() const {
  std::lock_guard lock(m_lock);
  return m_received;
}

std::size_t FakeNas::Count(std::uint8_t byCommand, bool bWithDuplicates) const {
  std::lock_guard lock(m_lock);
  return static_cast<std::size_t>(std::count_if(
      m_received.begin(), m_received.end(),
      [&](const FakeReceived& r) { return r.byCommand == byCommand && (bWithDuplicates || !r.bDuplicate); }));
}

// Re-counts after each wake-up until the deadline. The final count decides, so reaching n right at
// the deadline still returns true.
bool FakeNas::WaitCount(std::uint8_t byCommand, std::size_t n, std::chrono::milliseconds timeout,
                        bool bWithDuplicates) const {
  const auto deadline = Clock::now() + timeout;
  while (Count(byCommand, bWithDuplicates) < n) {
    std::unique_lock lock(m_lock);
    if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
  return Count(byCommand, bWithDuplicates) >= n;
}

void FakeNas::Loop() {
  alignas(8) std::uint8_t buf[kPacketMaxSize + 4];
  while (!m_bStop) {
    // Replies that are due go out first.
    std::vector<T_NAS_INFO> due;
    {
      std::lock_guard lock(m_lock);
      // One pass: a fleet of a thousand answers at once, and erasing them one by one moved the
      // rest of the list each time (slow enough under a sanitizer to make answers late).
      const auto now = Clock::now();
      // Not-yet-due entries stay in front in their order; due ones move to the back and leave in
      // one erase. Example: [now+50, now-1, now+20, now-5] keeps [now+50, now+20] and sends now-1,
      // then now-5.
      const auto later = std::stable_partition(m_scheduled.begin(), m_scheduled.end(),
                                               [&](const auto& s) { return s.due > now; });
      for (auto it = later; it != m_scheduled.end(); ++it) due.push_back(it->info);
      m_scheduled.erase(later, m_scheduled.end());
    }
    // Sent outside the lock, so the test's calls are not held up by sending.
    for (const T_NAS_INFO& info : due) Send(info);

    pollfd p{m_fd, POLLIN, 0};
    // The 10 ms poll also bounds how late a due reply goes out.
    if (::poll(&p, 1, 10) <= 0) continue;
    const ssize_t n = ::recv(m_fd, buf, kPacketMaxSize, MSG_DONTWAIT);
    if (n > 0) Handle(buf, static_cast<std::size_t>(n));
  }
}

void FakeNas::Handle(std::uint8_t* pData, std::size_t nBytes) {
  int nLength = 0;
  // Datagrams that fail the check, unscrambling or parsing are dropped unrecorded, so Count never
  // sees them.
  if (CheckDatagram(pData, nBytes, &nLength) != 0) return;
  // The header and command are taken before UnscramblePacket changes pData, so duplicates are
  // compared as they arrived.
  std::vector<std::uint8_t> header(pData, pData + kPacketHeaderSize);
  FakeReceived received;
  received.at = Clock::now();
  received.byCommand = pData[kPktOffCommand];
  if (UnscramblePacket(pData) != 0) return;
  if (ParsePacket(&received.info, pData) < 0) return;

  std::lock_guard lock(m_lock);
  // A packet repeated from several addresses or resent from the same buffer arrives with
  // the same bytes; a server acts on it once.
  received.bDuplicate =
      std::find(m_recentHeaders.begin(), m_recentHeaders.end(), header) != m_recentHeaders.end();
  if (!received.bDuplicate) {
    m_recentHeaders.push_back(header);
    if (m_recentHeaders.size() > 16) m_recentHeaders.erase(m_recentHeaders.begin());
  }
  // Duplicates are recorded too, flagged, and waiters are woken for them as well.
  m_received.push_back(received);
  m_changed.notify_all();
  if (received.bDuplicate) return;

  const auto now = Clock::now();
  if (received.byCommand == kNasCmdDiscover) {
    // Each server is scheduled at its own delay; with zero delay its reply goes out on Loop's next
    // pass.
    for (const Server& s : m_servers) m_scheduled.push_back({now + s.delay, s.info});
  } else if (received.byCommand == kNasCmdRequest && m_handler) {
    // The handler runs only for a request whose host id matches a server. It is called while
    // m_lock is held, so it must not call FakeNas methods that lock.
    const bool bOurs = std::any_of(m_servers.begin(), m_servers.end(), [&](const Server& s) {
      return std::strncmp(s.info.szHostId, received.info.szHostId, sizeof s.info.szHostId) == 0;
    });
    if (bOurs)
      for (const FakeReply& r : m_handler(received.info)) m_scheduled.push_back({now + r.delay, r.info});
  }
}

}  // namespace quorvix::test
