// SPDX-License-Identifier: GPL-3.0-or-later
// The UDP transport inside the network lab: lo plus one veth pair, qva 10.77.1.1 and
// qvb 10.77.1.2, in a namespace of its own (nothing here can reach a real network).
#include "protocol/transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/nascodec.h"
#include "protocol/netif.h"
#include "protocol/packet.h"
#include "tests/support/datagramcapture.h"
#include "tests/support/nassample.h"

using namespace quorvix;  // the protocol library

namespace {

using namespace std::chrono_literals;
using quorvix::test::Ipv4Word;
using quorvix::test::SampleNasInfo;

using Datagram = quorvix::test::CapturedDatagram;
using Capture = quorvix::test::DatagramCapture;

// Sends raw bytes as a broadcast from one local address, bypassing the library.
void RawBroadcast(const char* from, const std::vector<uint8_t>& bytes, int nPort = kDiscoveryPort) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = Ipv4Word(from);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(nPort));
  to.sin_addr.s_addr = INADDR_BROADCAST;
  ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            ssize_t(bytes.size()));
  ::close(fd);
}

struct Received {
  T_NAS_INFO info;
  std::vector<uint8_t> packet;
  int nReceived;
};

// ReceiveLoop on its own thread, recording what its callback is given.
class Listener {
 public:
  explicit Listener(int nDeadline = 0) {
    std::promise<void> ready;
    auto bound = ready.get_future();
    m_pReady = &ready;
    T_RECEIVE_OPTIONS options;
    options.nRcvBufBytes = 1 << 20;
    options.pfnOnSocket = [](int, void* user) {
      auto* self = static_cast<Listener*>(user);
      self->m_pReady->set_value();
    };
    m_thread = std::thread([this, nDeadline, options] {
      m_nResult = ReceiveLoop(&m_stop, &Listener::OnPacket, this, 0, nDeadline, options);
      m_bEnded = true;
    });
    bound.wait();
  }
  ~Listener() {
    if (m_thread.joinable()) {
      StopReceiver(&m_stop);
      m_thread.join();
    }
  }

  // Waits until the callback has seen a packet with this host id; everything that arrived
  // before it has been handled by then, since one socket handles datagrams in order.
  bool WaitFor(const std::string& strHostId, std::chrono::seconds limit = 5s) {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, limit, [&] {
      for (const Received& r : m_received)
        if (strHostId == r.info.szHostId) return true;
      return false;
    });
  }
  std::vector<Received> Take() {
    std::lock_guard lock(m_lock);
    return std::move(m_received);
  }
  void Join() { m_thread.join(); }
  std::atomic<int>* Flag() { return &m_stop; }
  bool Ended() const { return m_bEnded; }

 private:
  static void OnPacket(const T_NAS_INFO* pInfo, const uint8_t* pPacket, int nReceived, void* pUser) {
    auto* self = static_cast<Listener*>(pUser);
    std::lock_guard lock(self->m_lock);
    self->m_received.push_back(
        {*pInfo, std::vector<uint8_t>(pPacket, pPacket + PacketLength(pPacket)), nReceived});
    self->m_cv.notify_all();
  }

  std::promise<void>* m_pReady = nullptr;
  std::atomic<int> m_stop{0};
  std::atomic<bool> m_bEnded{false};
  int m_nResult = -1;
  std::thread m_thread;
  std::mutex m_lock;  // guards m_received
  std::condition_variable m_cv;
  std::vector<Received> m_received;
};

// A plain announcement carrying only a host id: a marker that ends a sequence of sends. Each
// gets a sequence number of its own, as a server numbers its packets; otherwise equal headers
// would be taken for duplicates.
std::vector<uint8_t> Marker(const char* hostId) {
  static uint8_t s_bySequence = 0;
  T_NAS_INFO in;
  std::memset(&in, 0, sizeof in);
  in.byCommand = kNasCmdAnnounce;
  in.byPowerAction = in.byRaidLevel = in.bySleepSupport = -1;
  CopyTextField(in.szHostId, hostId);
  OwnedPacket p;
  EXPECT_EQ(BuildPacket(p.addr(), 512, &in), QV_OK);
  p.get()[kPktOffSequence] = ++s_bySequence;
  return std::vector<uint8_t>(p.get(), p.get() + p.length());
}

class Transport : public testing::Test {
 protected:
  void TearDown() override {
    ResetAllowedInterfaces();
    unsetenv("QUORVIX_WOL_PORT");
  }
};

// Two adapters: each send leaves once per address with the same bytes; another listener passes
// the first copy and drops the rest.
TEST_F(Transport, TwoAdaptersSendIdenticalCopiesAndTheListenerDropsTheDuplicate) {
  SetAllowedInterfaces("qva,qvb");
  Capture wire(kDiscoveryPort);
  Listener listener;
  ASSERT_EQ(SendDiscovery(2), 0);  // 2 repeats x 2 addresses
  const std::vector<Datagram> sent = wire.Collect();
  ASSERT_EQ(sent.size(), 4u);
  std::vector<std::string> sources;
  for (const Datagram& d : sent) {
    EXPECT_EQ(d.bytes, sent[0].bytes);
    sources.push_back(d.strFrom);
  }
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<std::string>{"10.77.1.1", "10.77.1.1", "10.77.1.2", "10.77.1.2"}));
  EXPECT_EQ(sent[0].bytes.size(), 36u);
  EXPECT_EQ(sent[0].bytes[kPktOffMode], kPktModeScrambled);
  EXPECT_EQ(CheckDatagram(sent[0].bytes.data(), sent[0].bytes.size(), nullptr), QV_OK);

  // A second request is numbered anew and passes too.
  ASSERT_EQ(SendDiscovery(1), 0);
  RawBroadcast("10.77.1.1", Marker("end"));
  ASSERT_TRUE(listener.WaitFor("end"));
  const std::vector<Received> got = listener.Take();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].info.byCommand, kNasCmdDiscover);
  EXPECT_EQ(got[1].info.byCommand, kNasCmdDiscover);
  EXPECT_EQ(got[0].packet[kPktOffMode], kPktModePlain);
  EXPECT_EQ(uint8_t(got[0].packet[kPktOffSequence] + 1), got[1].packet[kPktOffSequence]);
}

TEST_F(Transport, StopReceiverEndsABlockedLoop) {
  Capture wire(kDiscoveryPort);
  auto listener = std::make_unique<Listener>();
  std::this_thread::sleep_for(200ms);  // blocked in its 10-second wait by now
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(StopReceiver(listener->Flag()), 0);
  listener->Join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // The wake-up packet went out as well, for loops of other processes.
  bool bWakeup = false;
  for (const Datagram& d : wire.Collect())
    if (d.bytes.size() == 36 && d.bytes[kPktOffCommand] == kNasCmdWakeup) bWakeup = true;
  EXPECT_TRUE(bWakeup);
}

// With no allowed address to send from, the loop still stops.
TEST_F(Transport, StopReceiverWorksWithoutAnyAllowedAddress) {
  SetAllowedInterfaces("qv-missing");
  Listener listener;
  std::this_thread::sleep_for(100ms);
  StopReceiver(listener.Flag());
  listener.Join();
  EXPECT_TRUE(listener.Ended());
}

// A loop of another program is stopped by the wake-up packet alone.
TEST_F(Transport, WakeupPacketEndsALoopWhoseFlagIsSet) {
  Listener listener;
  listener.Flag()->store(1);  // as another thread of that program would
  std::atomic<int> other{0};
  StopReceiver(&other);
  listener.Join();
  EXPECT_TRUE(listener.Ended());
}

TEST_F(Transport, MalformedDatagramsAreDropped) {
  Listener listener;
  std::vector<uint8_t> lying = Marker("lying");
  lying.resize(40);
  StoreBe16(lying.data() + kPktOffLength, 60);  // 40 bytes claiming 60

  std::vector<uint8_t> badMagic = Marker("magic");
  badMagic[1] = 'X';
  std::vector<uint8_t> badChecksum = Marker("checksum");
  badChecksum[kPktOffMode] = kPktModeScrambled;
  SealPacket(badChecksum.data());
  badChecksum[kPktOffChecksum] ^= 1;
  std::vector<uint8_t> oddScrambled = Marker("odd");  // seals fine, cannot be unscrambled
  oddScrambled.resize(oddScrambled.size() + 2);
  StoreBe16(oddScrambled.data() + kPktOffLength, uint16_t(oddScrambled.size()));
  oddScrambled[kPktOffMode] = kPktModeScrambled;
  SealPacket(oddScrambled.data());
  std::vector<uint8_t> oversize = Marker("big");
  oversize.resize(3000);
  std::vector<uint8_t> shortOne = Marker("short");
  shortOne.resize(20);

  for (const std::vector<uint8_t>* bytes :
       {&lying, &badMagic, &badChecksum, &oddScrambled, &oversize, &shortOne})
    RawBroadcast("127.0.0.1", *bytes);
  std::vector<uint8_t> exact = Marker("exact");
  RawBroadcast("127.0.0.1", exact);
  ASSERT_TRUE(listener.WaitFor("exact"));
  const std::vector<Received> got = listener.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].nReceived, int(exact.size()));
  // The receiver clears the owned flag and leaves room to extend the packet in place.
  EXPECT_EQ(got[0].packet[kPktOffFlags] & kPktFlagOwned, 0);
}

TEST_F(Transport, ReceiveAllowListDropsOtherInterfaces) {
  SetAllowedInterfaces("qva");
  Listener listener;
  RawBroadcast("127.0.0.1", Marker("from-lo"));
  RawBroadcast("10.77.1.2", Marker("from-qvb"));
  RawBroadcast("10.77.1.1", Marker("from-qva"));
  ASSERT_TRUE(listener.WaitFor("from-qva"));
  const std::vector<Received> got = listener.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0].info.szHostId, "from-qva");
}

// With the loopback allow-list no packet leaves from a veth address, magic packets included.
TEST_F(Transport, LoopbackAllowListSendsNothingFromVeth) {
  SetAllowedInterfaces("lo");
  setenv("QUORVIX_WOL_PORT", "9009", 1);
  Capture wire(kDiscoveryPort);
  Capture wol(9009);
  ASSERT_EQ(SendDiscovery(1), 0);
  const T_NAS_INFO in = SampleNasInfo(kNasCmdAnnounce);
  ASSERT_EQ(SendAnnouncement(&in, 1, 0), 0);
  ASSERT_EQ(SendWakeOnLan("00:11:22:33:44:55", INADDR_BROADCAST, 1), 0);
  const std::vector<Datagram> discovery = wire.Collect();
  const std::vector<Datagram> magic = wol.Collect();
  EXPECT_EQ(discovery.size(), 2u);
  EXPECT_EQ(magic.size(), 1u);
  for (const auto* list : {&discovery, &magic}) {
    for (const Datagram& d : *list) {
      EXPECT_EQ(d.strFrom, "127.0.0.1");
      EXPECT_EQ(d.strIf, "lo");
    }
  }
}

// The lab has no default route, so the magic packet leaves bound to an allowed address.
TEST_F(Transport, WakeOnLanHyphenAndColonGiveTheSameBytes) {
  SetAllowedInterfaces("qva");
  setenv("QUORVIX_WOL_PORT", "9009", 1);
  Capture wol(9009);
  ASSERT_EQ(SendWakeOnLan("0a-1b-2c-3d-4e-5f", INADDR_BROADCAST, 1), 0);
  ASSERT_EQ(SendWakeOnLan("0A:1B:2C:3D:4E:5F", INADDR_BROADCAST, 2), 0);
  EXPECT_EQ(SendWakeOnLan("0A:1B:2C:3D:4E", INADDR_BROADCAST, 1), QV_EINVAL);
  EXPECT_EQ(SendWakeOnLan("0A:1B:2C:3D:4E:5F", INADDR_BROADCAST, -1), QV_EINVAL);
  const std::vector<Datagram> got = wol.Collect();
  ASSERT_EQ(got.size(), 3u);
  std::vector<uint8_t> want(6, 0xFF);
  for (int i = 0; i < 16; ++i) want.insert(want.end(), {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
  for (const Datagram& d : got) {
    EXPECT_EQ(d.bytes, want);
    EXPECT_EQ(d.strFrom, "10.77.1.1");
  }

  // With two adapters allowed, each send leaves from both.
  SetAllowedInterfaces("qva,qvb");
  ASSERT_EQ(SendWakeOnLan("0A:1B:2C:3D:4E:5F", INADDR_BROADCAST, 1), 0);
  std::vector<std::string> sources;
  for (const Datagram& d : wol.Collect()) sources.push_back(d.strFrom);
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<std::string>{"10.77.1.1", "10.77.1.2"}));
}

// A server wired straight to this computer, static addresses, no default route (the lab has
// none): without an allow-list the magic packet still leaves from every address, bound to it,
// and reaches the far end of the wire.
TEST_F(Transport, WakeOnLanReachesADirectlyWiredServerWithoutADefaultRoute) {
  unsetenv("QUORVIX_INTERFACES");
  SetAllowedInterfaces(std::vector<std::string>{});
  setenv("QUORVIX_WOL_PORT", "9009", 1);
  // Both ends live in this namespace: qvb must take a packet whose source is a local address
  // (it is the far end's only here).
  FILE* f = std::fopen("/proc/sys/net/ipv4/conf/qvb/accept_local", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("1\n", f);
  std::fclose(f);
  Capture wol(9009);
  ASSERT_EQ(SendWakeOnLan("0A:1B:2C:3D:4E:5F", INADDR_BROADCAST, 1), 0);
  bool bCrossed = false;
  for (const Datagram& d : wol.Collect())
    bCrossed = bCrossed || (d.strFrom == "10.77.1.1" && d.strIf == "qvb");
  EXPECT_TRUE(bCrossed) << "no magic packet from qva reached qvb";
}

// The full announcement crosses the wire scrambled and parses into the record that was sent.
TEST_F(Transport, AnnouncementArrivesAsSent) {
  Listener listener;
  T_NAS_INFO in = SampleNasInfo(kNasCmdAnnounce);
  EXPECT_EQ(SendAnnouncement(&in, 1, 0), 0);
  ASSERT_TRUE(listener.WaitFor(in.szHostId));
  const std::vector<Received> got = listener.Take();
  ASSERT_EQ(got.size(), 1u);
  OwnedPacket built;
  ASSERT_EQ(BuildPacket(built.addr(), 512, &in), QV_OK);
  T_NAS_INFO want;
  ASSERT_GT(ParsePacket(&want, built.get()), 0);
  EXPECT_EQ(std::memcmp(&got[0].info, &want, sizeof want), 0);

  EXPECT_EQ(SendRequest(&in, 1, 0), QV_EINVAL);  // a command-2 record is not a request
  EXPECT_EQ(SendWithdrawal(&in, 1, 0), QV_EINVAL);
}

TEST_F(Transport, RepeatCountsAndBadPackets) {
  Capture wire(kDiscoveryPort);
  std::vector<uint8_t> packet = Marker("count");
  packet.resize(packet.size() + 4);
  EXPECT_EQ(SendPacketRepeated(packet.data(), 0, 0), 0);
  EXPECT_EQ(SendPacketRepeated(packet.data(), -1, 0), QV_EINVAL);
  EXPECT_EQ(SendPacket(nullptr, 0), QV_EINVAL);
  packet[0] = 'X';
  EXPECT_EQ(SendPacket(packet.data(), 0), QV_EBADMAGIC);
  EXPECT_TRUE(wire.Collect(200ms).empty());
}

// A loop with a deadline ends near it even after a packet restarted its wait.
TEST_F(Transport, DeadlineEndsTheLoop) {
  const auto start = std::chrono::steady_clock::now();
  Listener listener(2);
  std::this_thread::sleep_for(300ms);
  RawBroadcast("127.0.0.1", Marker("early"));
  ASSERT_TRUE(listener.WaitFor("early"));
  listener.Join();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 30s);
}

}  // namespace
