// SPDX-License-Identifier: GPL-3.0-or-later
// nas-sim on a lab interface instead of loopback: a veth pair, the simulator allowed on qva
// (10.77.1.1) with its portals there. Both ends of the pair live in the one lab namespace, where
// the kernel delivers a broadcast to local sockets as sent on the sending interface (a copy
// crossing the pair would carry a local source address and is dropped), so the test talks to
// the simulator on qva too, and qvb and lo stand for the interfaces it must ignore.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/netif.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"
#include "tests/integration/nassim/simlistener.h"
#include "tests/support/childprocess.h"
#include "tests/support/datagramcapture.h"
#include "tests/support/nassample.h"
#include "tests/support/nassimprocess.h"

using namespace quorvix;  // the protocol library

namespace {

using namespace std::chrono_literals;
using quorvix::test::AnnouncementsById;
using quorvix::test::Ipv4Word;
using quorvix::test::NasSimProcess;
using quorvix::test::Only;
using quorvix::test::SimListener;
using quorvix::test::T_NASSIM_OPTIONS;

class NasSimOnVeth : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllowedInterfaces(std::vector<std::string>{"qva"});
    ASSERT_TRUE(m_listener.listening());
    T_NASSIM_OPTIONS options;  // the built-in fleet
    options.strInterfaces = "qva";
    options.vecArgs = {"--portal-address", "10.77.1.1"};
    ASSERT_TRUE(m_sim.Start(options)) << m_sim.error();
  }
  SimListener m_listener;
  NasSimProcess m_sim;
};

TEST_F(NasSimOnVeth, AnswersFromItsInterfaceWithItsPortalAddress) {
  // A plain socket sees where the announcements come from and where they arrive.
  quorvix::test::DatagramCapture wire(kDiscoveryPort);

  ASSERT_EQ(SendDiscovery(1), 0);
  ASSERT_TRUE(m_listener.WaitFor([](const auto& h) { return AnnouncementsById(h).size() == 6; }));
  const auto heard = m_listener.Settle();
  for (const auto& h : Only(heard, kNasCmdAnnounce)) {
    for (int i = 0; i < h.info.byNetifCount; ++i) {
      const bool bLink = ((h.info.tNetif[i].dwFlags >> 12) & 3) != 0;
      EXPECT_EQ(h.info.tNetif[i].dwCurIpAddr, bLink ? Ipv4Word("10.77.1.1") : 0u)
          << QV_TEXT(h.info.szServerName);
    }
  }

  int nAnnouncements = 0;
  for (const auto& d : wire.Collect(300ms)) {
    if (d.bytes.size() <= kPacketHeaderSize || d.bytes[kPktOffCommand] != kNasCmdAnnounce) continue;
    // Sent from the simulator's address, on its interface only.
    EXPECT_EQ(d.strFrom, "10.77.1.1");
    EXPECT_EQ(d.strIf, "qva");
    ++nAnnouncements;
  }
  EXPECT_EQ(nAnnouncements, 6);

  // Portals on the lab address, plain and https.
  auto run = quorvix::test::RunProgram(
      {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "http://10.77.1.1:8080/"}, 20s);
  EXPECT_EQ(run.strOut, "200\n");
  run = quorvix::test::RunProgram(
      {"curl", "-s", "-k", "-o", "/dev/null", "-w", "%{http_code}", "https://10.77.1.1:8443/"}, 20s);
  EXPECT_EQ(run.strOut, "200\n");
}

TEST_F(NasSimOnVeth, AnswersRequestsOnItsInterface) {
  ASSERT_EQ(SendDiscovery(1), 0);
  ASSERT_TRUE(m_listener.WaitFor([](const auto& h) { return AnnouncementsById(h).size() == 6; }));
  T_NAS_INFO req = Only(m_listener.Settle(), kNasCmdAnnounce, "02:51:56:10:00:01").at(0).info;
  req.byCommand = kNasCmdRequest;
  req.dwUpdateMask = kNasUpdLogin;
  CopyTextField(req.szUser, "admin");
  CopyTextField(req.szPassword, "admin");
  CopyTextField(req.szClientIp, "10.77.1.1");
  ASSERT_EQ(SendRequest(&req, 1, 0), 0);
  ASSERT_TRUE(m_listener.WaitFor([](const auto& h) { return !Only(h, kNasCmdAnswer).empty(); }));
  EXPECT_EQ(Only(m_listener.Settle(), kNasCmdAnswer).at(0).info.nResult, 0);
}

// A discovery request broadcast from one local address, bypassing the library's allow-list.
void RawDiscovery(const char* from) {
  uint8_t buf[64];
  uint8_t* packet = buf;
  ASSERT_EQ(InitPacket(&packet, sizeof buf, kNasCmdDiscover), 0);
  ASSERT_EQ(ScramblePacket(packet), 0);
  ASSERT_EQ(SealPacket(packet), 0);
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = Ipv4Word(from);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kDiscoveryPort);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  ASSERT_EQ(
      ::sendto(fd, packet, size_t(PacketLength(packet)), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
      ssize_t(PacketLength(packet)));
  ::close(fd);
}

TEST_F(NasSimOnVeth, IgnoresInterfacesOutsideItsAllowList) {
  for (const char* from : {"127.0.0.1", "10.77.1.2"}) {
    m_listener.Clear();
    RawDiscovery(from);
    EXPECT_TRUE(AnnouncementsById(m_listener.Settle(800ms)).empty()) << from;
  }
  RawDiscovery("10.77.1.1");
  EXPECT_TRUE(m_listener.WaitFor([](const auto& h) { return AnnouncementsById(h).size() == 6; }));
}

}  // namespace
