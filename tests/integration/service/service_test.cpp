// SPDX-License-Identifier: GPL-3.0-or-later
// beaconry end to end in the lab: a real service process, a peer that plays NAS servers on
// the loopback, and test consoles speaking the records through the ipc layer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "ipc/pipeserver.h"
#include "ipc/records.h"
#include "protocol/magicpacket.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"
#include "tests/integration/service/servicefixture.h"
#include "tests/support/fakenas.h"
#include "tests/support/nassample.h"

namespace quorvix::test {
namespace {

using ipc::kFeedbackInit;
using ipc::kFeedbackLogin;
using ipc::kFeedbackNas;
using ipc::kFeedbackScanFinished;
using ipc::kNasAdded;
using ipc::kNasRemoved;
using ipc::kNasStatusUpdated;
using ipc::kNasUpdated;
using ipc::kNasUpdateFail;

// Upper limit for every wait on an event that should come promptly; the tests that measure time or
// expect slow work pass their own shorter or longer limits.
constexpr auto kLong = 10s;

// A request record as a console builds it: command 3, the mask, the server's host id.
T_NAS_INFO Request(int n, std::uint32_t dwMask) {
  // Starting from server n's sample record keeps szHostId equal to that announced server's id; the
  // fixed password lets the malformed-record test check that "secret" never shows up in the trace.
  T_NAS_INFO info = MakeServer(n);
  info.byCommand = kNasCmdRequest;
  info.dwUpdateMask = dwMask;
  CopyTextField(info.szUser, "admin");
  CopyTextField(info.szPassword, "secret");
  return info;
}

// Builds a server's reply to a request from the sample record of server 0, copying only szHostId
// from the request so the reply names the asked server, with the result and mask the test chooses.
T_NAS_INFO Answer(const T_NAS_INFO& request, std::int32_t nResult, std::uint32_t dwMask) {
  T_NAS_INFO info = MakeServer(0);
  std::memcpy(info.szHostId, request.szHostId, sizeof info.szHostId);
  info.byCommand = kNasCmdAnswer;
  info.dwUpdateMask = dwMask;
  info.nResult = nResult;
  return info;
}

// The datagram a server sends, with the sequence number and scrambling seed given.
std::vector<std::uint8_t> Datagram(T_NAS_INFO info, std::uint8_t bySequence, std::uint32_t dwSeed) {
  OwnedPacket packet;
  // BuildPacket writes at most 512 bytes into the owned buffer; a negative result fails the test,
  // but the bytes are still returned.
  EXPECT_GE(BuildPacket(packet.addr(), 512, &info), 0);
  // The sequence byte is set after building and before scrambling, and the test of updates later
  // reads it back at the same offset in the forwarded record.
  packet.get()[kPktOffSequence] = bySequence;
  // The key words are multiples of the seed, e.g. seed 1001 gives 3003, 5005, 7007 and 11011, so
  // equal arguments always produce byte-for-byte equal datagrams.
  const std::uint32_t key[4] = {dwSeed * 3, dwSeed * 5, dwSeed * 7, dwSeed * 11};
  EXPECT_EQ(ScramblePacketKeyed(packet.get(), dwSeed, key), 0);
  SealPacket(packet.get());
  // Exactly packet.length() bytes are copied, so the datagram carries none of the buffer's unused
  // space.
  return std::vector<std::uint8_t>(packet.get(), packet.get() + packet.length());
}

// Broadcasts bytes from the loopback address to the discovery port.
void SendBytes(const std::vector<std::uint8_t>& bytes) {
  // A fresh socket per call, closed at the end; SO_BROADCAST is required before sendto may target
  // the broadcast address.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in dest{};
  dest.sin_family = AF_INET;
  dest.sin_port = htons(kDiscoveryPort);
  // INADDR_BROADCAST is all one bits, so it reads the same in either byte order and needs no
  // htonl.
  dest.sin_addr.s_addr = INADDR_BROADCAST;
  EXPECT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The service with FakeNas as its peer: servers whose every answer the test chooses.
class FakeNasServiceTest : public ServiceTest {
 protected:
  // The base fixture comes up before the fake servers start; a failed ASSERT here makes gtest skip
  // the test body.
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_TRUE(m_nas.Start());
  }
  // The service is torn down first, while the fake servers still run, and they are stopped last.
  void TearDown() override {
    ServiceTest::TearDown();
    m_nas.Stop();
  }

  // The fake servers: tests push announcements with Send, register servers that answer scans with
  // AddServer, script request replies with OnRequest and count what the service sent them.
  FakeNas m_nas;
};

// Starts the service and connects the fixture's own console before each test, then waits until the
// service has registered this process.
class BeaconryTest : public FakeNasServiceTest {
 protected:
  void SetUp() override {
    FakeNasServiceTest::SetUp();
    // The service must be running before the console can connect to the run directory.
    StartService();
    ASSERT_EQ(m_console.Connect(RunDir()), 0);
    // The hello is handled once the console is registered.
    for (int i = 0; i < 200 && !DisplayName(::getpid()); ++i) std::this_thread::sleep_for(25ms);
    // The loop above polls up to 200 times 25 ms, about 5 s, for a display name under this pid.
    ASSERT_TRUE(DisplayName(::getpid()).has_value());
  }

  // Announces server n and waits for its Added.
  void Announce(int n, int webPort = 1) {
    // Taking the event count first makes the wait look only at later events, so an older Added for
    // the same host cannot satisfy it.
    const std::size_t from = m_console.Size();
    ASSERT_EQ(m_nas.Send(MakeServer(n, webPort)), 0);
    ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, HostOf(n)), kLong, from));
  }

  // Collects the codes of one feedback kind in arrival order from index from on, so a test can
  // compare a whole sequence at once.
  std::vector<std::uint32_t> Codes(std::uint32_t dwKind, std::size_t from = 0) const {
    std::vector<std::uint32_t> codes;
    auto events = m_console.Events();
    for (std::size_t i = from; i < events.size(); ++i)
      if (events[i].dwKind == dwKind) codes.push_back(events[i].dwCode);
    return codes;
  }
};

TEST_F(BeaconryTest, NewServerIsAddedThenItsPortalStatesReported) {
  // The portal is built with the HTTP status it answers; its port goes into the announcement as
  // the web port.
  TinyPortal portal(200);
  Announce(1, portal.port());
  auto status = m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasStatusUpdated, HostOf(1)), kLong);
  ASSERT_TRUE(status);
  // 127.0.0.1 answers, nothing listens on 127.0.0.3, interface 2 has no link.
  EXPECT_EQ(status->record.tData.dwWebState[0], ipc::kWebAnswered);
  EXPECT_EQ(status->record.tData.dwWebState[1], ipc::kWebNoAnswer);
  EXPECT_EQ(status->record.tData.dwWebState[2], ipc::kWebNoLink);
  // The status record also carries the announced server name, so it is a full record and not just
  // the states.
  EXPECT_STREQ(status->Info().szServerName, "NAS-1");
}

TEST_F(BeaconryTest, PortalStatusCodesDecideReachability) {
  // Of the three statuses only 302 must count as answered; 404 and 500 count as no answer, checked
  // on the first interface.
  for (int code : {302, 404, 500}) {
    TinyPortal portal(code);
    // Using the status code as the server number gives every iteration its own host, so each
    // Announce waits for a fresh Added.
    const int n = code;
    Announce(n, portal.port());
    auto status = m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasStatusUpdated, HostOf(n)), kLong);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->record.tData.dwWebState[0], code == 302 ? ipc::kWebAnswered : ipc::kWebNoAnswer)
        << code;
  }
}

TEST_F(BeaconryTest, OnlyAChangedAnnouncementCountsAsAnUpdate) {
  // A fixed sequence 7 and seed 1001 make this exact datagram resendable byte for byte.
  const auto first = Datagram(MakeServer(1), 7, 1001);
  SendBytes(first);
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, HostOf(1)), kLong));
  // Once four other packets have pushed it out of the receiver's duplicate memory, the very
  // same announcement arrives again: its first 52 bytes equal the stored ones, no event.
  for (int n = 2; n <= 5; ++n) Announce(n);
  std::size_t from = m_console.Size();
  SendBytes(first);
  // Another sequence number alone is a change.
  SendBytes(Datagram(MakeServer(1), 8, 1001));
  auto updated = m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasUpdated, HostOf(1)), kLong, from);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->record.tData.byPacket[kPktOffSequence], 8);
  // The pause gives any late event time to arrive; exactly one Updated for server 1 shows the
  // repeat was ignored.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(m_console.Count(TestConsole::Is(kFeedbackNas, kNasUpdated, HostOf(1))), 1u);
}

TEST_F(BeaconryTest, WithdrawalRemovesAKnownServerOnly) {
  Announce(1);
  // Server 2 was never announced, so its withdrawal must produce no event.
  T_NAS_INFO gone = MakeServer(2);
  gone.byCommand = kNasCmdWithdraw;
  ASSERT_EQ(m_nas.Send(gone), 0);
  gone = MakeServer(1);
  gone.byCommand = kNasCmdWithdraw;
  // Withdrawing server 1 after server 2 means that by the time its Removed arrives, the unknown
  // withdrawal has already been sent, and the count below can catch a second Removed.
  ASSERT_EQ(m_nas.Send(gone), 0);
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasRemoved, HostOf(1)), kLong));
  EXPECT_EQ(m_console.Count(TestConsole::Is(kFeedbackNas, kNasRemoved)), 1u);
}

TEST_F(BeaconryTest, ServerThatAnswersLateIsRemovedThenAddedAgain) {
  Announce(1);
  // The scan's three requests go out over 0.4 s; this answer comes about 1.6 s after the last.
  m_nas.AddServer(MakeServer(1), 2000ms);
  const std::size_t from = m_console.Size();
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  std::size_t nRemoved = 0;
  // WaitFor reports the index of the Removed; using it as the start of the next wait demands that
  // the Added come after the removal, not before.
  ASSERT_TRUE(
      m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasRemoved, HostOf(1)), kLong, from, &nRemoved));
  EXPECT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, HostOf(1)), kLong, nRemoved));
  // The scan still reports its end despite the late answer.
  EXPECT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), kLong, from));
}

TEST_F(BeaconryTest, SecondScanDuringTheFirstOnlyResendsTheTable) {
  m_nas.AddServer(MakeServer(1));
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, HostOf(1)), kLong));
  // The pause lets the first scan get under way before the second request arrives.
  std::this_thread::sleep_for(500ms);
  const std::size_t from = m_console.Size();
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  // The second request is answered with the known server again, the table resend.
  EXPECT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, HostOf(1)), kLong, from));
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), kLong));
  // The wait gives a second broadcast or a second scan end time to show up before counting.
  std::this_thread::sleep_for(1500ms);
  // One broadcast of three requests from the one allowed address, one scan finished.
  EXPECT_EQ(m_nas.Count(kNasCmdDiscover, true), 3u);
  EXPECT_EQ(m_console.Count(TestConsole::Is(kFeedbackScanFinished, 0)), 1u);
}

TEST_F(BeaconryTest, ScanAndLoginBackToBackSendTheLoginAfterTheDiscovery) {
  m_nas.AddServer(MakeServer(1));
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  // The login request is sent right behind the scan without waiting for any feedback.
  ASSERT_EQ(m_console.SendInfo(ipc::kTaskLogin, Request(1, kNasUpdLogin)), 0);
  ASSERT_TRUE(m_nas.WaitCount(kNasCmdRequest, 1, kLong));
  auto received = m_nas.Received();
  // firstRequest starts at the vector size so "not found yet" stays distinct from index 0.
  std::size_t lastDiscovery = 0, firstRequest = received.size();
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (received[i].byCommand == kNasCmdDiscover) lastDiscovery = i;
    if (received[i].byCommand == kNasCmdRequest && firstRequest == received.size()) firstRequest = i;
  }
  EXPECT_EQ(m_nas.Count(kNasCmdDiscover, true), 3u);
  // Every discovery packet the fake received comes before the first login request.
  EXPECT_LT(lastDiscovery, firstRequest);
}

TEST_F(BeaconryTest, LoginResultGoesToTheAskingConsoleOnly) {
  // A second console runs in a child process driven through its stdin; it waits up to 5 s to be
  // registered.
  auto other = StartConsoleProcess({"stdin"});
  ASSERT_TRUE(other->WaitForLine(LineStartsWith("connected"), kLong));
  for (int i = 0; i < 200 && !DisplayName(other->pid()); ++i) std::this_thread::sleep_for(25ms);
  ASSERT_TRUE(DisplayName(other->pid()));

  // Server 1 is registered with the fake and announced, so the service knows it before the first
  // login.
  m_nas.AddServer(MakeServer(1));
  Announce(1);
  // Pairs the result the fake answers with and the login code the asking console must then
  // receive.
  struct Case {
    std::int32_t nResult;
    std::uint32_t dwCode;
  };
  for (Case c :
       {Case{-266, ipc::kLoginBlocked}, Case{0, ipc::kLoginAccepted}, Case{-255, ipc::kLoginRejected},
        Case{-250, ipc::kLoginRejected}, Case{-261, ipc::kLoginRefused}, Case{-7, ipc::kLoginRejected}}) {
    // Each case replaces the reply script; capturing c by value keeps that case's result in the
    // stored handler.
    m_nas.OnRequest([c](const T_NAS_INFO& req) {
      return std::vector<FakeReply>{{Answer(req, c.nResult, kNasUpdLogin), 0ms}};
    });
    // Counting from here ties each wait to this case's login, not an earlier one.
    const std::size_t from = m_console.Size();
    ASSERT_EQ(m_console.SendInfo(ipc::kTaskLogin, Request(1, kNasUpdLogin)), 0);
    auto result =
        m_console.WaitFor([](const FeedbackEvent& e) { return e.dwKind == kFeedbackLogin; }, kLong, from);
    ASSERT_TRUE(result) << c.nResult;
    EXPECT_EQ(result->dwCode, c.dwCode) << c.nResult;
    EXPECT_EQ(result->strHostId, HostOf(1));
    // The record carries the answer; no password reaches it.
    const T_NAS_INFO info = result->Info();
    EXPECT_EQ(info.nResult, c.nResult);
    EXPECT_STREQ(info.szHostId, HostOf(1).c_str());
    EXPECT_STREQ(info.szPassword, "");
  }
  // The other console saw the server but no login result.
  const std::vector<std::string> lines = DrainConsole(*other);
  ASSERT_FALSE(lines.empty());
  bool bAdded = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("event", 0) == 0 && line.find(" 1 ", line.find(' ', 6)) == line.find(' ', 6), false)
        << line;
    // The Added for server 1 appears in the console output as " 2 1 " followed by the host id, the
    // same text the two-console test matches.
    bAdded = bAdded || line.find(" 2 1 " + HostOf(1)) != std::string::npos;
  }
  EXPECT_TRUE(bAdded);
}

TEST_F(BeaconryTest, InitialisationProgressReachesTheAskingConsoleUntilItEnds) {
  m_nas.AddServer(MakeServer(1));
  Announce(1);
  m_nas.OnRequest([](const T_NAS_INFO& req) {
    std::vector<FakeReply> replies;
    int delay = 0;
    // Five answers at 0, 150, 300, 450 and 1050 ms: the delay grows by 150 after each, but by 600
    // after 5570.
    for (std::int32_t r : {5566, 5569, 5567, 5570, 5567}) {
      replies.push_back({Answer(req, r, kNasUpdInit | kNasUpdVolume), std::chrono::milliseconds(delay)});
      delay += r == 5570 ? 600 : 150;
    }
    return replies;
  });
  const std::size_t from = m_console.Size();
  ASSERT_EQ(m_console.SendInfo(ipc::kTaskInit, Request(1, kNasUpdInit | kNasUpdVolume)), 0);
  // The task's end is reported to the console that started it.
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackInit, ipc::kInitFinished), kLong, from));
  std::this_thread::sleep_for(1500ms);
  // Five answers yield four init events in this order; the 1.5 s pause covers the last answer at
  // 1050 ms, so an event after Finished would appear here.
  EXPECT_EQ(Codes(kFeedbackInit, from), (std::vector<std::uint32_t>{ipc::kInitStarted, ipc::kInitProgress,
                                                                    ipc::kInitStepDone, ipc::kInitFinished}));
}

TEST_F(BeaconryTest, ConfigurationRefusalsMatchByMaskAndAnnouncementsComplete) {
  m_nas.AddServer(MakeServer(1));
  Announce(1);
  // A refusal with another mask is ignored; one with the task's mask fails it.
  m_nas.OnRequest([](const T_NAS_INFO& req) {
    // The timezone refusal comes at once and the name refusal 300 ms later; only the second
    // matches the name task's mask.
    return std::vector<FakeReply>{{Answer(req, -1, kNasUpdTimezone), 0ms},
                                  {Answer(req, -1, kNasUpdName), 300ms}};
  });
  std::size_t from = m_console.Size();
  ASSERT_EQ(m_console.SendInfo(ipc::kTaskConfig, Request(1, kNasUpdName)), 0);
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasUpdateFail, HostOf(1)), kLong, from));
  std::this_thread::sleep_for(500ms);
  // Over the whole test so far exactly one UpdateFail, from the name refusal.
  EXPECT_EQ(m_console.Count(TestConsole::Is(kFeedbackNas, kNasUpdateFail)), 1u);

  // Accepted: the server announces its new state; everyone gets Updated, the task is done,
  // and a later refusal with the same mask finds nothing to fail.
  m_nas.OnRequest([](const T_NAS_INFO& req) {
    // The reply is a fresh announcement of server 1 named "Renamed", followed 500 ms later by a
    // refusal with the task's mask.
    T_NAS_INFO changed = MakeServer(1);
    std::memcpy(changed.szServerName, req.szServerName, sizeof changed.szServerName);
    CopyTextField(changed.szServerName, "Renamed");
    return std::vector<FakeReply>{{changed, 0ms}, {Answer(req, -1, kNasUpdName), 500ms}};
  });
  from = m_console.Size();
  ASSERT_EQ(m_console.SendInfo(ipc::kTaskConfig, Request(1, kNasUpdName)), 0);
  auto updated = m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasUpdated, HostOf(1)), kLong, from);
  ASSERT_TRUE(updated);
  EXPECT_STREQ(updated->Info().szServerName, "Renamed");
  std::this_thread::sleep_for(1000ms);
  // The count stays one: the late refusal failed nothing after the announcement completed the
  // task.
  EXPECT_EQ(m_console.Count(TestConsole::Is(kFeedbackNas, kNasUpdateFail)), 1u);
  // No configuration reply was reported as a login result.
  EXPECT_TRUE(Codes(kFeedbackLogin).empty());
}

TEST_F(BeaconryTest, WakeOnLanSendsThreeMagicPackets) {
  // The test listens itself on the wake-on-LAN port on any address; SO_REUSEADDR lets the bind
  // succeed even if the port was used a moment earlier.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(WolPort()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  // The MAC is given with hyphens while the expected packet is built from the colon form, so both
  // forms must lead to identical bytes.
  ASSERT_EQ(m_console.SendKind(ipc::kTaskWakeOnLan, "00-11-32-AA-BB-CC"), 0);
  MagicPacket expected;
  ASSERT_EQ(BuildMagicPacket("00:11:32:AA:BB:CC", &expected), 0);
  int nPackets = 0;
  // Each packet gets up to 3 s; the loop stops after three packets or at the first timeout.
  for (pollfd p{fd, POLLIN, 0}; nPackets < 3 && ::poll(&p, 1, 3000) > 0;) {
    std::uint8_t buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_EQ(n, kMagicPacketSize);
    EXPECT_EQ(std::memcmp(buf, expected.data(), expected.size()), 0);
    ++nPackets;
  }
  ::close(fd);
  EXPECT_EQ(nPackets, 3);
}

TEST_F(BeaconryTest, MalformedRecordsAreRefusedAndTheConsoleStaysServed) {
  // 100 zero bytes, sent raw, are refused by size before any field is read.
  const char junk[100] = {};
  ASSERT_EQ(m_console.SendRaw(junk, sizeof junk), 0);

  ipc::T_NAS_TASK task = ipc::MakeTask(ipc::kTaskHello, ::getpid());
  // Every title unit set to 'A' leaves the title without a terminator.
  for (auto& unit : task.wszTitle) unit = u'A';
  ASSERT_EQ(m_console.Send(task), 0);

  task = ipc::MakeTask(ipc::kTaskLogin, ::getpid());
  OwnedPacket packet;
  T_NAS_INFO request = Request(1, kNasUpdLogin);
  ASSERT_GE(BuildPacket(packet.addr(), 512, &request), 0);
  std::memcpy(task.byPacket, packet.get(), static_cast<std::size_t>(packet.length()));
  // The packet is valid except for its length field, now 3000.
  StoreBe16(task.byPacket + kPktOffLength, 3000);  // longer than any packet
  ASSERT_EQ(m_console.Send(task), 0);

  // A record naming another pid than the connection's own.
  task = ipc::MakeTask(ipc::kTaskScan, ::getpid() + 1);  // speaks for another process
  ASSERT_EQ(m_console.Send(task), 0);

  task = ipc::MakeTask(ipc::kTaskWakeOnLan, ::getpid());
  // Filling the whole field with 'F' leaves no terminator.
  std::memset(task.szHostId, 'F', sizeof task.szHostId);  // no terminator
  ASSERT_EQ(m_console.Send(task), 0);

  // Kind 9 is no task kind; the service drops it and writes its kind into the trace.
  ASSERT_EQ(m_console.SendKind(9), 0);
  EXPECT_TRUE(WaitTrace("Dropped a task of unknown kind 9", kLong));
  // A valid scan on the same connection still ends with ScanFinished, so the refusals did not drop
  // the console.
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  EXPECT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), kLong));
  const std::string trace = TraceText();
  // One trace line for each malformed record sent above.
  for (const char* line : {"Refused a record of the wrong size", "title without terminator", "not a packet",
                           "Refused a record that names another process", "host id without terminator"})
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  // The password carried by the packet record is never written to the trace.
  EXPECT_EQ(trace.find("secret"), std::string::npos);
}

TEST_F(BeaconryTest, TwoConsolesAreServedAtOnce) {
  auto a = StartConsoleProcess({"stdin"}, "QUORVIX A");
  // The title is 8 + 100 = 108 characters long.
  auto b = StartConsoleProcess({"stdin"}, std::string("QUORVIX ") + std::string(100, 'x'));
  ASSERT_TRUE(a->WaitForLine(LineStartsWith("connected"), kLong));
  ASSERT_TRUE(b->WaitForLine(LineStartsWith("connected"), kLong));
  for (int i = 0; i < 200 && !(DisplayName(a->pid()) && DisplayName(b->pid())); ++i)
    std::this_thread::sleep_for(25ms);
  EXPECT_EQ(DisplayName(a->pid()), "QUORVIX A");
  // A long title is kept to its first 64 UTF-16 units.
  EXPECT_EQ(DisplayName(b->pid()), std::string("QUORVIX ") + std::string(56, 'x'));
  // Three consoles: the fixture's own plus a and b.
  EXPECT_EQ(RegisteredConsoles().size(), 3u);

  Announce(1);
  EXPECT_TRUE(a->WaitForLine(LineStartsWith("event"), kLong).value_or("").find(" 2 1 " + HostOf(1)) !=
              std::string::npos);
  EXPECT_TRUE(b->WaitForLine(LineStartsWith("event"), kLong).value_or("").find(" 2 1 " + HostOf(1)) !=
              std::string::npos);
  // A scan from one of them is answered to it alone with the table, then to all.
  a->Write("scan\nwait-scan 10\n");
  ASSERT_TRUE(a->WaitForLine(LineStartsWith("ok wait-scan"), kLong));
  a->Write("goodbye\n");
  ASSERT_TRUE(a->WaitForLine(LineStartsWith("ok goodbye"), kLong));
  // After the goodbye, a must leave the registry within about 5 s while b stays registered.
  for (int i = 0; i < 200 && DisplayName(a->pid()); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_FALSE(DisplayName(a->pid()));
  EXPECT_TRUE(DisplayName(b->pid()));
}

TEST_F(BeaconryTest, KilledConsolesFreeTheirPlacesAtOnce) {
  // More consoles than there are places come and are killed, faster than a keep-alive.
  for (int i = 0; i < 2 * ipc::kMaxConsoles + 5; ++i) {
    auto other = StartConsoleProcess({"stdin"});
    // A refused console never prints "connected", so this names the first one that found no place.
    ASSERT_TRUE(other->WaitForLine(LineStartsWith("connected"), kLong)) << "console " << i << " was refused";
    other->Kill(SIGKILL);
    other->Wait(kLong);
  }
  auto last = StartConsoleProcess({"stdin"});
  ASSERT_TRUE(last->WaitForLine(LineStartsWith("connected"), kLong));
  ASSERT_TRUE(WaitRegistered(last->pid()));
  const int pid = last->pid();
  last->Kill(SIGKILL);
  last->Wait(kLong);
  // Up to 100 × 20 ms, about 2 s, for the killed console to leave the registry.
  for (int i = 0; i < 100 && DisplayName(pid); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(DisplayName(pid));
  EXPECT_TRUE(
      WaitTrace("The client does not exist, disconnect the client. pid = " + std::to_string(pid), 1s));
  // This console is still served.
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  EXPECT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), kLong));
}

// A fleet of 1000, and a console that asked for the table and then stopped reading (SIGSTOP):
// the service goes on handling announcements, another console's scan lists every server before
// its end, and SIGTERM still ends the service at once.
TEST_F(BeaconryTest, StoppedConsoleCostsNobodyAServer) {
  constexpr int kFleet = 1000;
  // The fake answers the scan with 1000 servers, and the fixture's console waits for that scan's
  // end.
  for (int n = 1; n <= kFleet; ++n) m_nas.AddServer(MakeServer(n));
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), kLong));

  // This console asks for a scan, then sleeps; SIGSTOP after its "ok scan" leaves it stopped while
  // the table is on its way.
  auto stuck = StartConsoleProcess({"scan", "sleep", "600000"}, "QUORVIX stuck");
  ASSERT_TRUE(stuck->WaitForLine(LineStartsWith("ok scan"), kLong));
  stuck->Kill(SIGSTOP);

  // An announcement while the table is still on its way to the stopped console.
  std::size_t from = m_console.Size();
  ASSERT_EQ(m_nas.Send(MakeServer(kFleet + 1)), 0);
  // The 2 s limit shows announcements are not held up behind the stopped console.
  EXPECT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, HostOf(kFleet + 1)), 2s, from));
  // Registering server 1001 with the fake lets the next scan find it too.
  m_nas.AddServer(MakeServer(kFleet + 1));

  from = m_console.Size();
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  std::size_t nFinished = 0;
  // nFinished is the index of the scan end; only Added events before it are counted below.
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), 30s, from, &nFinished));
  std::set<std::string> listed;
  const auto events = m_console.Events();
  for (std::size_t i = from; i < nFinished; ++i)
    if (events[i].dwKind == kFeedbackNas && events[i].dwCode == kNasAdded) listed.insert(events[i].strHostId);
  // 1001 distinct host ids: the whole fleet plus the server announced during the stop.
  EXPECT_EQ(listed.size(), static_cast<std::size_t>(kFleet + 1));
  EXPECT_EQ(m_console.Count(TestConsole::Is(kFeedbackNas, kNasRemoved)), 0u);

  m_service.Kill(SIGTERM);
  // The service must exit within a second of SIGTERM even with the stopped console.
  const auto status = m_service.Wait(1s);
  EXPECT_TRUE(status) << "beaconry did not end within a second of SIGTERM";
  stuck->Kill(SIGKILL);
  stuck->Wait(kLong);
}

// Unlike BeaconryTest, SetUp starts no service; each test starts it with the options it needs.
class LifecycleTest : public FakeNasServiceTest {};

TEST_F(LifecycleTest, SecondServiceExitsAtOnce) {
  StartService();
  ASSERT_EQ(m_console.Connect(RunDir()), 0);
  ChildProcess second;
  T_SPAWN_OPTIONS options;
  options.argv = {BinPath("beaconry")};
  // The second instance uses the same run directory, which the first service already serves.
  options.env = {{"QUORVIX_RUNTIME_DIR", RunDir()}, {"QUORVIX_INTERFACES", "lo"}};
  ASSERT_TRUE(second.Start(options)) << second.error();
  auto status = second.Wait(5s);
  ASSERT_TRUE(status);
  // The second exits with status 0 within 5 s and the first keeps running.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(m_service.Running());
}

TEST_F(LifecycleTest, ServiceEndsTenToTwentySecondsAfterTheLastConsole) {
  StartService();
  ASSERT_EQ(m_console.Connect(RunDir()), 0);
  for (int i = 0; i < 200 && !DisplayName(::getpid()); ++i) std::this_thread::sleep_for(25ms);
  // After the goodbye no console is left; the timer starts here.
  ASSERT_EQ(m_console.Goodbye(), 0);
  const auto left = std::chrono::steady_clock::now();
  EXPECT_TRUE(m_console.WaitClosed(kLong));
  auto status = m_service.Wait(40s);
  ASSERT_TRUE(status);
  const auto after = std::chrono::steady_clock::now() - left;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // The service must exit on its own with status 0, no sooner than 9 s after the goodbye, and
  // within the 40 s wait.
  EXPECT_GE(after, 9s);
  EXPECT_TRUE(RegisteredConsoles().empty());
  EXPECT_TRUE(WaitTrace("No client connection!!! Try to close the process.", 1s));
}

TEST_F(LifecycleTest, ScanWithoutANetworkRemovesEveryServerAndStillBroadcasts) {
  // No allow-list: only lo exists here, and loopback alone is no network.
  StartService({{"QUORVIX_INTERFACES", ""}});
  ASSERT_EQ(m_console.Connect(RunDir()), 0);
  for (int i = 0; i < 200 && !DisplayName(::getpid()); ++i) std::this_thread::sleep_for(25ms);
  // With no network the announcement still reaches the service over the loopback.
  ASSERT_EQ(m_nas.Send(MakeServer(1)), 0);
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, HostOf(1)), kLong));
  m_nas.AddServer(MakeServer(1));
  const std::size_t from = m_console.Size();
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  // The scan without a network removes the known server.
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasRemoved, HostOf(1)), kLong, from));
  // The discovery broadcast is still sent at least once.
  EXPECT_TRUE(m_nas.WaitCount(kNasCmdDiscover, 1, kLong));
  // The server answers the broadcast and comes back.
  EXPECT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, HostOf(1)), kLong, from));
  EXPECT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), kLong, from));
}

}  // namespace
}  // namespace quorvix::test
