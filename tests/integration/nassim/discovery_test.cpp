// SPDX-License-Identifier: GPL-3.0-or-later
// nas-sim on the wire, in the network lab on loopback: a raw listener (the protocol library's
// receive loop) hears its announcements, answers and withdrawals, and the requests are sent
// the way the service sends them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "protocol/magicpacket.h"
#include "protocol/nascodec.h"
#include "protocol/netif.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"
#include "protocol/transport.h"
#include "tests/integration/nassim/simlistener.h"
#include "tests/support/childprocess.h"
#include "tests/support/nassample.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/tempdir.h"

using namespace quorvix;  // the protocol library

namespace {

using namespace std::chrono_literals;
using quorvix::test::AnnouncementsById;
using quorvix::test::HostIdOf;
using quorvix::test::Ipv4Word;
using quorvix::test::NasSimProcess;
using quorvix::test::Only;
using quorvix::test::SimListener;
using quorvix::test::T_HEARD;
using quorvix::test::T_NASSIM_OPTIONS;

// Starts the simulator as a child process with the five-server fleet below and drives it from
// loopback with discovery broadcasts, requests built the way the service builds them, magic
// packets and control-channel commands, then checks what a SimListener hears on the wire. gtest
// builds a fresh fixture for each test, so every test gets its own listener and simulator, and no
// silence, rename or sleeping server carries over to the next test. Exchanges follow one order:
// Clear, send, WaitFor a predicate on what was heard, then Settle to collect everything until
// traffic goes quiet. kWolPort is the magic-packet port given to both the simulator and this
// process.
constexpr int kWolPort = 9009;

// Five servers, numbered 0 to 4 in this order, and the control-channel commands address them by
// that number ("get 1 volume" reads Fresh). Alpha has one linked and one unlinked interface, an
// admin account and one blocked client. Fresh and Broken are uninitialised with four and two
// disks, and Broken is set to fail initialisation at the network step. Stubborn refuses changes
// with result -7 and cannot sleep. Mute never sends, so a discovery round hears four servers.
constexpr char kFleet[] = R"({
  "servers": [
    {"hostId": "02:51:56:20:00:01", "name": "Alpha", "model": "QX-420", "portalPort": 8080,
     "interfaces": [{"name": "LAN1", "link": true}, {"name": "LAN2", "link": false, "mac": "02:51:56:20:01:01"}],
     "admin": {"user": "admin", "password": "secret"},
     "behaviour": {"blockedClients": ["10.9.9.9"], "bootMs": 300}},
    {"hostId": "02:51:56:20:00:02", "name": "Fresh", "initialized": false, "portalPort": 8081,
     "disks": [{"model": "D", "sizeMB": 1000}, {"model": "D", "sizeMB": 1000},
               {"model": "D", "sizeMB": 1000}, {"model": "D", "sizeMB": 1000}],
     "behaviour": {"initStepMs": 50}},
    {"hostId": "02:51:56:20:00:03", "name": "Broken", "initialized": false, "portalPort": 8082,
     "disks": [{"model": "D", "sizeMB": 1000}, {"model": "D", "sizeMB": 1000}],
     "behaviour": {"initStepMs": 50, "failInitAtStep": "network"}},
    {"hostId": "02:51:56:20:00:04", "name": "Stubborn", "portalPort": 8083, "sleepSupport": false,
     "behaviour": {"refuseChanges": true, "refuseResult": -7, "bootMs": 300}},
    {"hostId": "02:51:56:20:00:05", "name": "Mute", "portalPort": 8084, "behaviour": {"silent": true}}
  ]
})";
// Host ids of the fleet's servers, used to pick one server's packets out of everything the
// listener heard.
constexpr char kAlpha[] = "02:51:56:20:00:01";
constexpr char kFresh[] = "02:51:56:20:00:02";
constexpr char kBroken[] = "02:51:56:20:00:03";
constexpr char kStubborn[] = "02:51:56:20:00:04";
constexpr char kMute[] = "02:51:56:20:00:05";

// True once at least one answer packet from this host id has been heard; it serves as the done
// predicate of Exchange for requests whose outcome is an answer rather than an announcement.
bool HasAnswer(const std::vector<T_HEARD>& heard, const std::string& id) {
  return !Only(heard, kNasCmdAnswer, id).empty();
}

class NasSimDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test sends from loopback only, like a service with the demo's allow-list.
    SetAllowedInterfaces(std::vector<std::string>{"lo"});
    // Set for this process and removed again in TearDown so the value does not reach later tests;
    // options.wolPort hands the same port to the simulator.
    setenv("QUORVIX_WOL_PORT", std::to_string(kWolPort).c_str(), 1);
    // The listener is a member, so it is already bound when SetUp runs; if it could not bind,
    // nothing in the test could be observed, so SetUp stops here.
    ASSERT_TRUE(m_listener.listening());
    T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.wolPort = kWolPort;
    // A failed start stops the test and prints the simulator's own error text.
    ASSERT_TRUE(m_sim.Start(options)) << m_sim.error();
  }
  void TearDown() override { unsetenv("QUORVIX_WOL_PORT"); }

  // Discovers the fleet and returns the announcement of one server.
  T_NAS_INFO Announcement(const std::string& id) {
    // Clearing first keeps earlier traffic from satisfying the wait or ending up in the result.
    m_listener.Clear();
    EXPECT_EQ(SendDiscovery(1), 0);
    EXPECT_TRUE(m_listener.WaitFor([&](const auto& h) { return !Only(h, kNasCmdAnnounce, id).empty(); }));
    // WaitFor only proves that the wanted server has announced; Settle then takes in the rest of
    // the round until the air goes quiet, so late announcements do not leak into the next
    // exchange.
    const std::vector<T_HEARD> heard = m_listener.Settle();
    const auto mine = Only(heard, kNasCmdAnnounce, id);
    // When nothing was announced, the EXPECT above has already failed and a zero-initialised
    // record is returned. When several announcements were heard, the first one is used.
    return mine.empty() ? T_NAS_INFO{} : mine.front().info;
  }

  // A request as the console builds one: a copy of the server's record with the request's
  // fields set.
  static T_NAS_INFO Request(const T_NAS_INFO& from, uint32_t mask, const char* user, const char* password,
                            const char* client = "127.0.0.1") {
    // Starting from the announced record means every unflagged field carries the server's current
    // value.
    T_NAS_INFO r = from;
    r.byCommand = kNasCmdRequest;
    r.dwUpdateMask = mask;
    // A request goes out with result 0; the outcome comes back in the nResult of the server's
    // answer.
    r.nResult = 0;
    CopyTextField(r.szUser, user);
    CopyTextField(r.szPassword, password);
    CopyTextField(r.szClientIp, client);
    return r;
  }

  // Sends a request (nCopies times, 200 ms apart, as the service does) and returns what was
  // heard until `done` held and the air went quiet.
  std::vector<T_HEARD> Exchange(const T_NAS_INFO& req,
                                const std::function<bool(const std::vector<T_HEARD>&)>& done,
                                int nCopies = 1) {
    m_listener.Clear();
    OwnedPacket packet;
    // A failed build or send is only recorded with EXPECT, so the wait below still runs and also
    // reports the missing answer.
    EXPECT_EQ(BuildPacket(packet.addr(), 512, &req), 0);
    EXPECT_EQ(SendPacketRepeated(packet.get(), nCopies, 0), 0);
    EXPECT_TRUE(m_listener.WaitFor(done)) << "no answer in time";
    // done is tested against everything heard since the Clear above. Settle keeps listening past
    // that point, so late packets such as duplicate answers are in the returned list and the tests
    // can count them.
    return m_listener.Settle();
  }

  // Declared before m_sim, so the listener is constructed before the simulator and destroyed after
  // it.
  SimListener m_listener;
  NasSimProcess m_sim;
};

// Counting per host id checks two things: that every server that is not silent answers, and that
// none answers twice.
TEST_F(NasSimDiscovery, AnswersEachRequestWithOneAnnouncementPerServer) {
  // One request: every server that is not silent announces once, each packet numbered anew.
  m_listener.Clear();
  ASSERT_EQ(SendDiscovery(1), 0);
  // The expected count is four, not five, because Mute's fleet entry sets silent.
  ASSERT_TRUE(m_listener.WaitFor([](const auto& h) { return AnnouncementsById(h).size() == 4; }));
  std::vector<T_HEARD> heard = m_listener.Settle();
  const auto byId = AnnouncementsById(heard);
  EXPECT_EQ(byId, (std::map<std::string, int>{{kAlpha, 1}, {kFresh, 1}, {kBroken, 1}, {kStubborn, 1}}));
  // bySequence is one byte, and four distinct values show that four packets were each numbered
  // separately.
  std::set<uint8_t> sequences;
  for (const T_HEARD& h : Only(heard, kNasCmdAnnounce)) sequences.insert(h.bySequence);
  EXPECT_EQ(sequences.size(), 4u);

  // The three copies of one request (same bytes, 200 ms apart) are one request.
  ASSERT_EQ(SendDiscovery(3), 0);
  // There is no Clear before this round, so the counts of one per server hold only if the earlier
  // Settle left nothing behind for this Settle to return.
  EXPECT_TRUE(m_listener.WaitFor([](const auto& h) { return AnnouncementsById(h).size() == 4; }));
  EXPECT_EQ(AnnouncementsById(m_listener.Settle()),
            (std::map<std::string, int>{{kAlpha, 1}, {kFresh, 1}, {kBroken, 1}, {kStubborn, 1}}));

  // Two requests: two announcements each.
  ASSERT_EQ(SendDiscovery(1), 0);
  // Two separate calls make two separate requests, unlike the three copies above, so each server
  // answers both and every count reaches two.
  ASSERT_EQ(SendDiscovery(1), 0);
  EXPECT_TRUE(m_listener.WaitFor([](const auto& h) {
    const auto byId = AnnouncementsById(h);
    return byId.size() == 4 &&
           std::all_of(byId.begin(), byId.end(), [](const auto& e) { return e.second == 2; });
  }));
  // Only Alpha is checked after Settle, because the wait above already required two announcements
  // for every server.
  EXPECT_EQ(AnnouncementsById(m_listener.Settle()).at(kAlpha), 2);
}

TEST_F(NasSimDiscovery, AnnouncementCarriesTheFleetFileAndItsPortalAddress) {
  // Announcement runs a full discovery round each time it is called, four times in this test.
  const T_NAS_INFO a = Announcement(kAlpha);
  EXPECT_EQ(QV_TEXT(a.szServerName), "Alpha");
  EXPECT_EQ(QV_TEXT(a.szModel), "QX-420");
  EXPECT_EQ(a.dwWebPort, 8080u);
  EXPECT_EQ(a.byInitialized, 1);
  EXPECT_EQ(a.bySleepSupport, 1);
  // Alpha's fleet entry lists two interfaces: LAN1 with link and LAN2 without.
  ASSERT_EQ(a.byNetifCount, 2);
  // On loopback each server's portal has an address of its own, reported by its interfaces
  // with link; the one without link reports none.
  EXPECT_EQ(a.tNetif[0].dwCurIpAddr, Ipv4Word("127.0.0.2"));
  EXPECT_EQ(a.tNetif[1].dwCurIpAddr, 0u);
  // Fifteen characters: twelve digits, a dot and two digits, the same shape as the clock texts the
  // requests below carry.
  EXPECT_EQ(QV_TEXT(a.szDateTime).size(), 15u);
  // The power action and volume fields are not announced (the parser leaves them 0).
  EXPECT_EQ(a.byPowerAction, 0);
  EXPECT_EQ(a.byRaidLevel, 0);

  // Stubborn's fleet entry sets sleepSupport false, and Fresh's sets initialized false.
  EXPECT_EQ(Announcement(kStubborn).bySleepSupport, 0);
  EXPECT_EQ(Announcement(kFresh).byInitialized, 0);
  // Fresh, second in the fleet, reports the loopback address after Alpha's, although its entry
  // lists no interfaces of its own.
  EXPECT_EQ(Announcement(kFresh).tNetif[0].dwCurIpAddr, Ipv4Word("127.0.0.3"));
}

TEST_F(NasSimDiscovery, AnnouncementsAreScrambledAndDecodableByQvpacket) {
  // A plain socket beside the receive loop sees the datagram as it travels.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kDiscoveryPort);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // First every server falls silent, then server 0, Alpha, speaks again, so any announcement
  // caught here is Alpha's.
  ASSERT_EQ(m_sim.Ask("silent all on"), "ok");
  ASSERT_EQ(m_sim.Ask("silent 0 off"), "ok");
  ASSERT_EQ(SendDiscovery(1), 0);
  std::vector<uint8_t> datagram;
  // Up to ten datagrams are read because the socket also gets other packets on the port, such as
  // requests. Only a packet longer than the header whose command byte marks an announcement is
  // kept.
  for (int i = 0; i < 10 && datagram.empty(); ++i) {
    uint8_t buf[2048];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0) << "nothing arrived";
    if (n > kPacketHeaderSize && buf[kPktOffCommand] == kNasCmdAnnounce) datagram.assign(buf, buf + n);
  }
  ::close(fd);
  ASSERT_FALSE(datagram.empty());
  // The mode byte shows the datagram travelled scrambled, so the decoder below must handle the
  // scrambled form to find the name.
  EXPECT_EQ(datagram[kPktOffMode], kPktModeScrambled);

  std::string hex;
  char byte[3];
  // Each byte becomes two lowercase hex digits. byte holds three chars, the two digits and the
  // terminating NUL, so a datagram of n bytes gives a 2n-character argument.
  for (uint8_t b : datagram) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  // The project's packet decoder, found in the binary directory named by the environment, gets the
  // hex text as its argument and ten seconds to finish.
  const auto run = quorvix::test::RunProgram(
      {std::string(std::getenv("QUORVIX_BIN_DIR")) + "/qvpacket", "decode", hex}, 10s);
  ASSERT_EQ(run.nExitCode, 0) << run.strErr << run.strError;
  Json::Value decoded;
  std::string errors;
  std::istringstream in(run.strOut);
  // The decoder's output must be a single JSON document; the server's name and host id are then
  // looked for in it.
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &decoded, &errors)) << run.strOut;
  EXPECT_EQ(decoded.toStyledString().find("\"Alpha\"") != std::string::npos, true) << run.strOut;
  EXPECT_NE(run.strOut.find(kAlpha), std::string::npos) << run.strOut;
}

TEST_F(NasSimDiscovery, LoginCheckAnswersByAccountAndClientAddress) {
  const T_NAS_INFO alpha = Announcement(kAlpha);
  // Each case pairs the credentials and client address written into the request with the nResult
  // that Alpha's answer must carry. The result is 0 for its fleet account and -255 for a wrong
  // user or a wrong or empty password. It is -266 whenever the client is on Alpha's blockedClients
  // list, which wins even over a wrong password.
  struct Case {
    const char* user;
    const char* password;
    const char* client;
    int32_t result;
  } cases[] = {
      {"admin", "secret", "127.0.0.1", 0},   {"admin", "wrong", "127.0.0.1", -255},
      {"root", "secret", "127.0.0.1", -255}, {"admin", "", "127.0.0.1", -255},
      {"admin", "secret", "10.9.9.9", -266},  // blocked, whatever the account
      {"admin", "wrong", "10.9.9.9", -266},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password + " from " + c.client);
    // Each case runs its own Exchange, which clears the listener, so only this request's replies
    // are counted.
    const auto heard = Exchange(Request(alpha, kNasUpdLogin, c.user, c.password, c.client),
                                [](const auto& h) { return HasAnswer(h, kAlpha); });
    const auto answers = Only(heard, kNasCmdAnswer, kAlpha);
    ASSERT_EQ(answers.size(), 1u);
    // The answer echoes the login bit of the request's mask.
    EXPECT_EQ(answers[0].info.dwUpdateMask, uint32_t(kNasUpdLogin));
    EXPECT_EQ(answers[0].info.nResult, c.result);
    // The console shows the server's clock from the login answer.
    EXPECT_EQ(QV_TEXT(answers[0].info.szDateTime).size(), 15u);
  }
  // Three copies of one request get one answer.
  const auto heard = Exchange(
      Request(alpha, kNasUpdLogin, "admin", "secret"), [](const auto& h) { return HasAnswer(h, kAlpha); }, 3);
  // The three copies are recognised as duplicates and answered once.
  EXPECT_EQ(Only(heard, kNasCmdAnswer, kAlpha).size(), 1u);
}

TEST_F(NasSimDiscovery, RequestsForOtherOrSilentServersGetNoAnswer) {
  // One request is reused for three host ids: an unknown one, Mute's, and an empty one. Nothing
  // else changes between sends.
  T_NAS_INFO req = Request(Announcement(kAlpha), kNasUpdLogin, "admin", "secret");
  for (const char* id : {"02:51:56:99:99:99", kMute, ""}) {
    CopyTextField(req.szHostId, id);
    m_listener.Clear();
    // SendRequest builds the packet and sends it once in a single call.
    ASSERT_EQ(SendRequest(&req, 1, 0), 0);
    // There is no WaitFor here: Settle alone listens until traffic goes quiet, and no server may
    // answer in that time.
    EXPECT_TRUE(Only(m_listener.Settle(), kNasCmdAnswer).empty()) << id;
  }
}

TEST_F(NasSimDiscovery, ConfigurationChangeAppliesTheFlaggedFieldsAndReannounces) {
  const T_NAS_INFO alpha = Announcement(kAlpha);
  // A new name (flagged) and a new time zone (not flagged): only the name changes.
  T_NAS_INFO req = Request(alpha, kNasUpdName | kNasUpdDns, "admin", "secret");
  CopyTextField(req.szServerName, "Renamed");
  CopyTextField(req.szTimeZone, "Tokyo");
  // The DNS bit is flagged as well. The first server is set to the given address and the second is
  // cleared, and both must come back that way.
  req.dwDns[0] = Ipv4Word("10.1.1.1");
  req.dwDns[1] = 0;
  // The request is sent three times, and the test waits for the announcement, which is how a
  // successful change shows.
  const auto heard = Exchange(
      req, [](const auto& h) { return !Only(h, kNasCmdAnnounce, kAlpha).empty(); }, 3);
  const auto announced = Only(heard, kNasCmdAnnounce, kAlpha);
  // There is one announcement despite three copies, so duplicates of a change are applied once.
  ASSERT_EQ(announced.size(), 1u) << "one change, one announcement";
  EXPECT_TRUE(Only(heard, kNasCmdAnswer, kAlpha).empty()) << "success shows as the new state only";
  EXPECT_EQ(QV_TEXT(announced[0].info.szServerName), "Renamed");
  // The time zone was written into the request but not flagged, so the announcement still carries
  // the old one.
  EXPECT_EQ(QV_TEXT(announced[0].info.szTimeZone), QV_TEXT(alpha.szTimeZone));
  EXPECT_EQ(announced[0].info.dwDns[0], Ipv4Word("10.1.1.1"));
  EXPECT_EQ(announced[0].info.dwDns[1], 0u);

  // A password change: the old password stops working, the new one works.
  req = Request(alpha, kNasUpdPassword, "admin", "secret");
  // The login still uses the old password; the change itself travels in szNewPassword.
  CopyTextField(req.szNewPassword, "n3w pass");
  // The result is dropped, but waiting for Alpha's announcement ensures the new password is in
  // force before the logins below.
  Exchange(req, [](const auto& h) { return !Only(h, kNasCmdAnnounce, kAlpha).empty(); });
  // Both logins start again from the first announced record; only the password differs between
  // them.
  for (const auto& [password, result] : {std::pair{"secret", -255}, std::pair{"n3w pass", 0}}) {
    const auto answers = Only(Exchange(Request(alpha, kNasUpdLogin, "admin", password),
                                       [](const auto& h) { return HasAnswer(h, kAlpha); }),
                              kNasCmdAnswer, kAlpha);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].info.nResult, result) << password;
  }
  // The control channel reports the stored password as a JSON string, hence the quotes.
  EXPECT_EQ(m_sim.Ask("get 0 admin.password"), "ok \"n3w pass\"");
}

TEST_F(NasSimDiscovery, ConfigurationChangeRefusals) {
  const T_NAS_INFO alpha = Announcement(kAlpha);
  const T_NAS_INFO stubborn = Announcement(kStubborn);
  // These two malformed requests are built before the table because each needs a field set after
  // Request returns.
  T_NAS_INFO badDate = Request(alpha, kNasUpdDatetime, "admin", "secret");
  CopyTextField(badDate.szDateTime, "133199992024.00");
  T_NAS_INFO emptyName = Request(alpha, kNasUpdName, "admin", "secret");
  CopyTextField(emptyName.szServerName, "");
  // Each refusal comes back as one answer carrying the listed nResult, and no announcement
  // follows. Stubborn gives -7 because its fleet entry sets refuseChanges with refuseResult -7.
  // The mask bit 0x0010, the impossible date and the empty name all get -22.
  struct Case {
    const char* what;
    T_NAS_INFO req;
    int32_t result;
  } cases[] = {
      {"wrong password", Request(alpha, kNasUpdName, "admin", "nope"), -255},
      {"blocked client", Request(alpha, kNasUpdName, "admin", "secret", "10.9.9.9"), -266},
      {"server refuses", Request(stubborn, kNasUpdName, "admin", "admin"), -7},
      {"no known setting", Request(alpha, 0x0010, "admin", "secret"), -22},
      {"impossible date", badDate, -22},
      {"empty name", emptyName, -22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The answering server is taken from the request's host id, so the Stubborn case is matched
    // against Stubborn and not Alpha.
    const std::string id = HostIdOf(c.req);
    const auto heard = Exchange(c.req, [&](const auto& h) { return HasAnswer(h, id); });
    const auto answers = Only(heard, kNasCmdAnswer, id);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].info.nResult, c.result);
    EXPECT_EQ(answers[0].info.dwUpdateMask, c.req.dwUpdateMask) << "the answer echoes the request's mask";
    // A refused change must not reannounce the server.
    EXPECT_TRUE(Only(heard, kNasCmdAnnounce, id).empty());
  }
  // After all the refusals, including the empty name, Alpha still announces its fleet name.
  EXPECT_EQ(QV_TEXT(Announcement(kAlpha).szServerName), "Alpha");
}

// The progress reports of one initialisation: (nResult, dwUpdateMask) in order.
std::vector<std::pair<int32_t, uint32_t>> Progress(const std::vector<T_HEARD>& heard, const char* id) {
  // Only this server's answers count, kept in the order the listener heard them, so the result is
  // the step sequence as it came over the air.
  std::vector<std::pair<int32_t, uint32_t>> out;
  for (const T_HEARD& h : Only(heard, kNasCmdAnswer, id))
    out.emplace_back(h.info.nResult, h.info.dwUpdateMask);
  return out;
}

TEST_F(NasSimDiscovery, InitialisationReportsEveryStepItCarriesOut) {
  // Initialisation logs in with the factory credentials, not a fleet account; Fresh's entry has no
  // admin block.
  T_NAS_INFO req = Request(Announcement(kFresh),
                           kNasUpdInit | kNasUpdVolume | kNasUpdName | kNasUpdPassword | kNasUpdNetif |
                               kNasUpdNetif2 | kNasUpdDatetime | kNasUpdTimezone,
                           "admin", "tepok");
  req.byInitialized = 1;
  req.byRaidLevel = 5;  // RAID 5 on three of the four disks
  req.bySelDiskCount = 3;
  // Slots 0, 1 and 3 are chosen and slot 2 is skipped; the stored volume below must list exactly
  // these.
  req.bySelDisk[0] = 0;
  req.bySelDisk[1] = 1;
  req.bySelDisk[2] = 3;
  CopyTextField(req.szServerName, "Ready");
  CopyTextField(req.szNewPassword, "fresh-pw");
  CopyTextField(req.szTimeZone, "Taipei");
  CopyTextField(req.szDateTime, "031514302024.26");
  CopyTextField(req.szGwNetif, "LAN1");
  // Sent five times, as the service sends an initialisation.
  const auto heard = Exchange(
      req, [](const auto& h) { return !Only(h, kNasCmdAnnounce, kFresh).empty(); }, 5);
  const uint32_t kInit = kNasUpdInit;
  // 5566 opens the run, each step done gets a 5567 (volume, account, network with both interface
  // bits, then date and time), and 5570 closes it. Name and time zone are flagged too but get no
  // report of their own, yet the announcement below shows both applied.
  EXPECT_EQ(Progress(heard, kFresh), (std::vector<std::pair<int32_t, uint32_t>>{
                                         {5566, kInit},
                                         {5567, kInit | kNasUpdVolume},
                                         {5567, kInit | kNasUpdPassword},
                                         {5567, kInit | kNasUpdNetif | kNasUpdNetif2},
                                         {5567, kInit | kNasUpdDatetime},
                                         {5570, kInit},
                                     }));
  // Five copies still give one announcement, the one that ends the run.
  const auto announced = Only(heard, kNasCmdAnnounce, kFresh);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].info.byInitialized, 1);
  EXPECT_EQ(QV_TEXT(announced[0].info.szServerName), "Ready");
  EXPECT_EQ(QV_TEXT(announced[0].info.szTimeZone), "Taipei");
  // Server 1 is Fresh; the stored volume keeps the chosen slots and level.
  EXPECT_EQ(m_sim.Ask("get 1 volume"), R"(ok {"disks":[0,1,3],"raidLevel":5})");
  EXPECT_EQ(m_sim.Ask("get 1 admin.password"), R"(ok "fresh-pw")");

  // Once initialised, a second initialisation is refused at once.
  const auto again = Exchange(req, [](const auto& h) { return HasAnswer(h, kFresh); });
  // The repeated request is answered at once with 5568 and the bare init bit, with no 5566 before
  // it.
  EXPECT_EQ(Progress(again, kFresh), (std::vector<std::pair<int32_t, uint32_t>>{{5568, kInit}}));
}

TEST_F(NasSimDiscovery, InitialisationStopsAtTheFailingStep) {
  const T_NAS_INFO broken = Announcement(kBroken);
  T_NAS_INFO req = Request(
      broken, kNasUpdInit | kNasUpdVolume | kNasUpdName | kNasUpdNetif | kNasUpdNetif2 | kNasUpdDatetime,
      "admin", "tepok");
  req.byRaidLevel = 102;  // "balanced": the server chooses RAID 1 for its two disks
  CopyTextField(req.szServerName, "Halfway");
  CopyTextField(req.szDateTime, "031514302024.26");
  // The test waits for the announcement, which follows a failed run too.
  const auto heard = Exchange(req, [](const auto& h) { return !Only(h, kNasCmdAnnounce, kBroken).empty(); });
  const uint32_t kInit = kNasUpdInit;
  // Reports stop at the network step, which carries 5568 because Broken's fleet sets
  // failInitAtStep to network, so neither a date-and-time report nor a 5570 follows. The account
  // step is reported even though the mask has no password bit.
  EXPECT_EQ(Progress(heard, kBroken), (std::vector<std::pair<int32_t, uint32_t>>{
                                          {5566, kInit},
                                          {5567, kInit | kNasUpdVolume},
                                          {5567, kInit | kNasUpdPassword},
                                          {5568, kInit | kNasUpdNetif | kNasUpdNetif2},
                                      }));
  // The steps before the failure stay done; the server is still not initialised.
  const auto announced = Only(heard, kNasCmdAnnounce, kBroken);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].info.byInitialized, 0);
  EXPECT_EQ(QV_TEXT(announced[0].info.szServerName), "Halfway");
  // Server 2 is Broken; the volume made before the failure stays, with level 1.
  EXPECT_EQ(m_sim.Ask("get 2 volume.raidLevel"), "ok 1");

  // Wrong factory credentials, or a volume the disks cannot make, fail too.
  const auto wrong = Exchange(Request(broken, kNasUpdInit, "admin", "admin"),
                              [](const auto& h) { return HasAnswer(h, kBroken); });
  // Wrong factory credentials give a single 5568 before any step starts.
  EXPECT_EQ(Progress(wrong, kBroken), (std::vector<std::pair<int32_t, uint32_t>>{{5568, kInit}}));
  T_NAS_INFO raid6 = Request(broken, kNasUpdInit | kNasUpdVolume, "admin", "tepok");
  raid6.byRaidLevel = 6;
  raid6.bySelDiskCount = 2;
  raid6.bySelDisk[1] = 1;
  const auto noVolume =
      Exchange(raid6, [](const auto& h) { return !Only(h, kNasCmdAnnounce, kBroken).empty(); });
  // The run opens with 5566 and fails at once with 5568 on the volume bit, because two disks make
  // no RAID 6. The announcement that still ends the run is what the exchange waited for.
  EXPECT_EQ(Progress(noVolume, kBroken),
            (std::vector<std::pair<int32_t, uint32_t>>{{5566, kInit}, {5568, kInit | kNasUpdVolume}}));
}

TEST_F(NasSimDiscovery, RestartWithdrawsAndComesBack) {
  T_NAS_INFO req = Request(Announcement(kAlpha), kNasUpdPower, "admin", "secret");
  // Power action 1 makes the server withdraw and then announce again.
  req.byPowerAction = 1;
  const auto heard = Exchange(
      req, [](const auto& h) { return !Only(h, kNasCmdAnnounce, kAlpha).empty(); }, 3);
  const auto withdrawals = Only(heard, kNasCmdWithdraw, kAlpha);
  const auto announced = Only(heard, kNasCmdAnnounce, kAlpha);
  ASSERT_EQ(withdrawals.size(), 1u);
  ASSERT_EQ(announced.size(), 1u);
  // at is when the listener heard each packet; the withdrawal must come first.
  EXPECT_LT(withdrawals[0].at, announced[0].at);
  // Afterwards the status counts all five servers up and none booting, so the restart has finished
  // by the time its announcement arrives.
  EXPECT_NE(m_sim.Ask("status").find(" up=5 booting=0 "), std::string::npos);
}

TEST_F(NasSimDiscovery, ShutdownAndSleepStayAwayUntilAMagicPacket) {
  struct Case {
    const char* id;
    int8_t action;
    const char* wakeMac;  // the host id, or one of the interfaces' MACs
  } cases[] = {
      {kAlpha, 0, "02:51:56:20:01:01"},
      {kAlpha, 2, kAlpha},
      {kStubborn, 0, kStubborn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " action " + std::to_string(c.action));
    T_NAS_INFO req =
        Request(Announcement(c.id), kNasUpdPower, "admin", c.id == std::string(kAlpha) ? "secret" : "admin");
    req.byPowerAction = c.action;
    // The test waits for the withdrawal rather than an answer, because shutdown and sleep show
    // only as the server leaving.
    const auto heard = Exchange(req, [&](const auto& h) { return !Only(h, kNasCmdWithdraw, c.id).empty(); });
    EXPECT_EQ(Only(heard, kNasCmdWithdraw, c.id).size(), 1u);

    // Away: a discovery finds the others only.
    m_listener.Clear();
    ASSERT_EQ(SendDiscovery(1), 0);
    auto byId = AnnouncementsById(m_listener.Settle());
    // Three servers answer: the five minus Mute, which never speaks, and minus the one that is
    // away.
    EXPECT_EQ(byId.size(), 3u);
    EXPECT_EQ(byId.count(c.id), 0u);

    // A magic packet brings it back with an announcement of its own.
    m_listener.Clear();
    // One magic packet goes to the broadcast address. In Alpha's first case it carries the MAC
    // that the fleet gives Alpha's unlinked interface, not the host id.
    ASSERT_EQ(SendWakeOnLan(c.wakeMac, INADDR_BROADCAST, 1), 0);
    EXPECT_TRUE(m_listener.WaitFor([&](const auto& h) { return !Only(h, kNasCmdAnnounce, c.id).empty(); }));
    // Draining the round leaves the server back and the listener quiet for the next case, which
    // may use the same server again.
    m_listener.Settle();
  }
}

TEST_F(NasSimDiscovery, PowerActionRefusals) {
  T_NAS_INFO sleep = Request(Announcement(kStubborn), kNasUpdPower, "admin", "admin");
  sleep.byPowerAction = 2;  // it cannot sleep
  T_NAS_INFO wrong = Request(Announcement(kAlpha), kNasUpdPower, "admin", "nope");
  wrong.byPowerAction = 0;
  // Stubborn cannot sleep and answers -1; Alpha with a wrong password answers -255.
  for (const auto& [req, result] : {std::pair{sleep, -1}, std::pair{wrong, -255}}) {
    const std::string id = HostIdOf(req);
    const auto heard = Exchange(req, [&](const auto& h) { return HasAnswer(h, id); });
    const auto answers = Only(heard, kNasCmdAnswer, id);
    ASSERT_EQ(answers.size(), 1u) << id;
    EXPECT_EQ(answers[0].info.nResult, result) << id;
    // Only without a host id matches withdrawals from any server, so no server at all may leave.
    EXPECT_TRUE(Only(heard, kNasCmdWithdraw).empty()) << id;
  }
}

TEST_F(NasSimDiscovery, ControlChannelChangesTheFleetAtRunTime) {
  // Server 0 is Alpha. The new name has non-ASCII letters, and its UTF-8 bytes must arrive
  // unchanged in the announcement.
  EXPECT_EQ(m_sim.Ask("rename 0 Bürozentrale Süd"), "ok");
  EXPECT_EQ(m_sim.Ask("set 0 memoryMB 8192"), "ok");
  // Linking Alpha's second interface makes it report the portal address that the first one
  // reported before.
  EXPECT_EQ(m_sim.Ask("set 0 interfaces.1.link true"), "ok");
  m_listener.Clear();
  // The command answers "ok 1", and its announcement is sent without any discovery request.
  EXPECT_EQ(m_sim.Ask("announce 0"), "ok 1");
  ASSERT_TRUE(m_listener.WaitFor([](const auto& h) { return !Only(h, kNasCmdAnnounce, kAlpha).empty(); }));
  const T_NAS_INFO a = Only(m_listener.Settle(), kNasCmdAnnounce, kAlpha).front().info;
  EXPECT_EQ(QV_TEXT(a.szServerName), "Bürozentrale Süd");
  EXPECT_EQ(a.dwMemoryMB, 8192u);
  EXPECT_EQ(a.tNetif[1].dwCurIpAddr, Ipv4Word("127.0.0.2"));

  m_listener.Clear();
  // withdraw accepts a host id as well as an index.
  EXPECT_EQ(m_sim.Ask("withdraw " + std::string(kAlpha)), "ok 1");
  EXPECT_TRUE(m_listener.WaitFor([](const auto& h) { return !Only(h, kNasCmdWithdraw, kAlpha).empty(); }));
  // Server 1, Fresh, falls silent.
  EXPECT_EQ(m_sim.Ask("silent 1 on"), "ok");
  m_listener.Settle();
  ASSERT_EQ(SendDiscovery(1), 0);
  EXPECT_EQ(AnnouncementsById(m_listener.Settle()).size(), 2u) << "one withdrawn, one silenced, one mute";

  // Mistakes are answered, never fatal.
  const struct {
    const char* command;
    const char* answer;  // the start of the answer
  } errors[] = {
      {"rename 9 X", "error: no server '9' (0..4 or a host id)"},
      {"set 0 memoryMB lots", "error: server 0.memoryMB: expected a whole number, found a text"},
      {"set 0 portalPort 9000",
       "error: https, portalPort and portalAddress cannot change while the simulator runs"},
      {"set 0 hostId 02:51:56:20:00:02", "error: host id 02:51:56:20:00:02 is already server 1"},
      {"set 0 nonsense 1", "error: server 0.nonsense: unknown member (known: hostId, name,"},
      {"rename 0 0123456789012345678901234567890123",
       "error: \"0123456789012345678901234567890123\" is 34 bytes"},
      {"frobnicate", "error: unknown command 'frobnicate' (try help)"},
      {"silent 0 maybe", "error: silent: say on or off"},
  };
  for (const auto& e : errors) {
    const std::string answer = m_sim.Ask(e.command);
    // rfind from position 0 only matches at index 0, so this is a starts-with check that leaves
    // long tails such as the list of known members unchecked.
    EXPECT_EQ(answer.rfind(e.answer, 0), 0u) << e.command << " -> " << answer;
  }
  // A value nested too deep for JSON is taken as text; a line too long is refused whole.
  const std::string deep = m_sim.Ask("set 0 name " + std::string(5000, '['));
  EXPECT_EQ(deep.rfind("error: server 0.name: \"[[[[", 0), 0u) << deep.substr(0, 80);
  // 70000 bytes exceeds the 65536-byte line limit, so the whole line is refused rather than cut.
  EXPECT_EQ(m_sim.Ask("rename 0 " + std::string(70000, 'x')),
            "error: a command line is longer than 65536 bytes");
  // After all the errors, the name set at the start is unchanged.
  EXPECT_EQ(m_sim.Ask("get 0 name"), "ok \"Bürozentrale Süd\"");
}

TEST_F(NasSimDiscovery, GarbageNeverStopsIt) {
  // Random datagrams, broken packets that look almost right, and requests with every field
  // random, at the discovery port and the Wake-on-LAN port.
  std::mt19937 rng(20240601);
  // The sender is bound to loopback with port 0, so the kernel picks the port, and SO_BROADCAST
  // lets it send to the broadcast address. The fixed seed above makes every run send the same
  // bytes.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  // Broadcast, so that every socket on the port gets it, the simulator's included.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  // A well-formed request built from a sample record is the base for the near-miss packets.
  OwnedPacket valid;
  T_NAS_INFO sample = quorvix::test::SampleNasInfo(kNasCmdRequest);
  ASSERT_EQ(BuildPacket(valid.addr(), 512, &sample), 0);
  const int nValid = valid.length();
  std::vector<uint8_t> buf(4096);
  // 20000 datagrams of 0 to 2099 random bytes, which buf's 4096 bytes always hold.
  for (int i = 0; i < 20000; ++i) {
    size_t n = rng() % 2100;
    for (size_t k = 0; k < n; ++k) buf[k] = uint8_t(rng());
    // Every third datagram (i % 3 == 1) whose random length is at least a real packet's is
    // replaced. It becomes a copy of the valid packet with three random bits flipped (the same bit
    // may be hit twice), scrambled half the time and cut to the valid length.
    if (i % 3 == 1 && n >= size_t(nValid)) {
      // A real packet with a few bytes flipped, scrambled or not.
      std::memcpy(buf.data(), valid.get(), size_t(nValid));
      for (int k = 0; k < 3; ++k) buf[rng() % size_t(nValid)] ^= uint8_t(1u << (rng() % 8));
      if (rng() % 2) ScramblePacket(buf.data());
      n = size_t(nValid);
    }
    // Every tenth datagram goes to the magic-packet port. Since i = 10, 40 and so on also satisfy
    // i % 3 == 1, some near-miss packets go there too.
    to.sin_port = htons(i % 10 == 0 ? kWolPort : kDiscoveryPort);
    ::sendto(fd, buf.data(), n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (i % 500 == 0) std::this_thread::sleep_for(1ms);  // let the receiver keep up a little
  }
  ::close(fd);
  std::uniform_int_distribution<int> byte(0, 255);
  // 300 requests with every byte random except the command. Disk counts are reduced to 0 to 16 and
  // interface counts to 0 to 7, the mask is nonzero, and each carries the host id and the
  // credentials the other tests use for it: Alpha for odd i, Fresh for even i.
  for (int i = 0; i < 300; ++i) {
    T_NAS_INFO req;
    auto* raw = reinterpret_cast<uint8_t*>(&req);
    for (size_t k = 0; k < sizeof req; ++k) raw[k] = uint8_t(byte(rng));
    req.byCommand = kNasCmdRequest;
    req.byDiskCount %= 17;
    req.byNetifCount %= 8;
    // A zero mask is replaced by 2, so every request asks for something.
    if (req.dwUpdateMask == 0) req.dwUpdateMask = 2;
    CopyTextField(req.szHostId, i % 2 ? kAlpha : kFresh);
    CopyTextField(req.szUser, "admin");
    CopyTextField(req.szPassword, i % 2 ? "secret" : "tepok");
    OwnedPacket p;
    // A record that BuildPacket refuses is skipped rather than sent.
    if (BuildPacket(p.addr(), 512, &req) == 0) SendPacket(p.get(), 0);
  }
  // Still there and still answering.
  m_listener.Settle(1s);
  ASSERT_EQ(SendDiscovery(1), 0);
  // The test waits for Stubborn because none of the random requests names it.
  EXPECT_TRUE(m_listener.WaitFor([](const auto& h) { return AnnouncementsById(h).count(kStubborn) == 1; }));
  // There are still five servers, and the process has not exited.
  EXPECT_EQ(m_sim.Ask("status").rfind("ok servers=5", 0), 0u);
  EXPECT_TRUE(m_sim.process().Running());
}

// This test needs no fixture. It uses its own listener and a generated fleet of 1000 servers, with
// no portals and no magic-packet listener (port 0).
TEST(NasSimScale, AThousandServersAnswerOneRequestWithoutALoss) {
  SetAllowedInterfaces(std::vector<std::string>{"lo"});
  SimListener listener;
  ASSERT_TRUE(listener.listening());
  NasSimProcess sim;
  T_NASSIM_OPTIONS options;
  options.nCount = 1000;
  options.vecArgs = {"--no-portals"};
  options.wolPort = 0;
  ASSERT_TRUE(sim.Start(options)) << sim.error();
  ASSERT_EQ(SendDiscovery(1), 0);
  // The wait's result is not checked; the counts below report what was heard within the 60
  // seconds.
  listener.WaitFor([](const auto& h) { return AnnouncementsById(h).size() == 1000; }, 60s);
  const auto byId = AnnouncementsById(listener.Settle());
  EXPECT_EQ(byId.size(), 1000u);
  // Every one of the thousand answers exactly once: none lost and none doubled.
  EXPECT_TRUE(std::all_of(byId.begin(), byId.end(), [](const auto& e) { return e.second == 1; }));
}

}  // namespace
