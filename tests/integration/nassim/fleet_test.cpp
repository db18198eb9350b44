// SPDX-License-Identifier: GPL-3.0-or-later
// nas-sim without a network: the fleet file and its messages, the built-in and generated
// fleets, the rules a server applies to volumes, magic packets and firmware images, and the
// command line through the program (only runs that end before opening a socket).
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "protocol/textfield.h"
#include "tests/support/childprocess.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/tempdir.h"
#include "tools/nas-sim/firmwareimage.h"
#include "tools/nas-sim/fleetfile.h"
#include "tools/nas-sim/fleetstate.h"
#include "tools/nas-sim/selfsignedcert.h"
#include "tools/nas-sim/wollistener.h"

using namespace quorvix;  // the protocol library

namespace {

using namespace std::chrono_literals;
using namespace quorvix::nassim;
using quorvix::test::NasSimProcess;
using quorvix::test::RunProgram;
using quorvix::test::TempDir;

// Tests the simulator's pieces within this process: parsing, checking and writing fleet files with
// their error messages, the built-in and generated fleets, the volume, network, clock,
// magic-packet and firmware-image rules, and the storage of portal keys. It also runs the program
// itself for help, bad command lines and --print-fleet. Text reads a fixed-size text field of the
// protocol record into a string. Styled writes JSON with UTF-8 left unescaped, so texts compare
// byte for byte. With builds one-server fleets from a base entry plus the given members.
std::string Text(const char* field, size_t n) {
  return std::string(ReadTextField(field, n));
}

// emitUTF8 makes the writer put non-ASCII characters out as UTF-8 bytes instead of escapes, so
// names such as the built-in non-Latin one compare as written.
std::string Styled(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["emitUTF8"] = true;
  return Json::writeString(b, v);
}

TEST(NasSimFleet, BuiltInFleetIsTheRepositoryFileAndAsVariedAsPromised) {
  // The built-in fleet text must equal the repository file byte for byte. A file that cannot be
  // opened reads as empty and fails the comparison.
  std::ifstream in(std::string(std::getenv("QUORVIX_SOURCE_DIR")) + "/tools/nas-sim/fleets/default.json");
  std::stringstream file;
  file << in.rdbuf();
  EXPECT_EQ(file.str(), DefaultFleetText());

  const T_SIM_FLEET fleet = DefaultFleet();
  ASSERT_EQ(fleet.vecServers.size(), 6u);
  // Each flag becomes true as soon as one of the six servers shows that feature.
  bool bNewWithFourDisks = false, bTwoBonds = false, bHttps = false, bNoSleep = false, bLongNonLatin = false;
  for (const T_SIM_SERVER& s : fleet.vecServers) {
    const T_NAS_INFO& i = s.info;
    bNewWithFourDisks |= !i.byInitialized && i.byDiskCount == 4;
    int nBonds = 0;
    // Interfaces whose low four flag bits equal 1 count as bonds, and a server with two of them
    // must also have byLinkAggr 3.
    for (int k = 0; k < i.byNetifCount; ++k) nBonds += (i.tNetif[k].dwFlags & 0xF) == 1;
    bTwoBonds |= nBonds == 2 && i.byLinkAggr == 3;
    bHttps |= i.byHttps != 0;
    bNoSleep |= i.bySleepSupport != 1;
    const std::string name = Text(i.szServerName, sizeof i.szServerName);
    // The name must be 24 or more bytes, and its first byte must be 0xE0 or above, which in UTF-8
    // starts a character of three or more bytes.
    bLongNonLatin |= name.size() >= 24 && static_cast<unsigned char>(name[0]) >= 0xE0;
  }
  EXPECT_TRUE(bNewWithFourDisks);
  EXPECT_TRUE(bTwoBonds);
  EXPECT_TRUE(bHttps);
  EXPECT_TRUE(bNoSleep);
  EXPECT_TRUE(bLongNonLatin);
}

TEST(NasSimFleet, FleetsSurviveTheirOwnJsonForm) {
  // Writing, reading and writing again must give the same text, and the parsed records must equal
  // the originals in every byte, so the JSON form neither loses nor adds anything in T_NAS_INFO.
  for (const T_SIM_FLEET& fleet : {DefaultFleet(), GenerateFleet(50)}) {
    const std::string text = Styled(FleetToJson(fleet));
    T_SIM_FLEET back;
    std::string why;
    ASSERT_TRUE(ParseFleet(text, "round trip", &back, &why)) << why;
    EXPECT_EQ(Styled(FleetToJson(back)), text);
    ASSERT_EQ(back.vecServers.size(), fleet.vecServers.size());
    for (size_t i = 0; i < fleet.vecServers.size(); ++i)
      EXPECT_EQ(std::memcmp(&back.vecServers[i].info, &fleet.vecServers[i].info, sizeof(T_NAS_INFO)), 0) << i;
  }
}

TEST(NasSimFleet, GeneratedFleetHasDistinctIdentitiesAndPorts) {
  // The largest fleet the generator makes.
  const T_SIM_FLEET fleet = GenerateFleet(kMaxFleetSize);
  std::set<std::string> ids;
  std::set<uint32_t> ports;
  int nNew = 0, nHttps = 0;
  for (const T_SIM_SERVER& s : fleet.vecServers) {
    ids.insert(Text(s.info.szHostId, sizeof s.info.szHostId));
    ports.insert(s.info.dwWebPort);
    nNew += !s.info.byInitialized;
    nHttps += s.info.byHttps;
  }
  EXPECT_EQ(ids.size(), size_t(kMaxFleetSize));
  EXPECT_EQ(ports.size(), size_t(kMaxFleetSize));
  // Integer division: exactly a tenth of the fleet is uninitialised and an eighth uses HTTPS.
  EXPECT_EQ(nNew, kMaxFleetSize / 10);
  EXPECT_EQ(nHttps, kMaxFleetSize / 8);
  std::string why;
  // The generated fleet must also pass CheckFleet.
  EXPECT_TRUE(CheckFleet(fleet, "generated", &why)) << why;
}

// A fleet of one server with some members set or replaced (given as JSON object members).
std::string With(const std::string& members) {
  // The base entry holds only the two required members, a host id and a name, so every other
  // member comes from the argument or from the defaults.
  Json::Value server;
  std::istringstream in("{\"hostId\": \"02:51:56:00:00:01\", \"name\": \"A\"}");
  Json::parseFromStream(Json::CharReaderBuilder(), in, &server, nullptr);
  Json::Value extra;
  // The members are wrapped in braces to make an object; an empty string gives {} and so the base
  // entry alone.
  std::istringstream more("{" + members + "}");
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), more, &extra, nullptr)) << members;
  // Assignment replaces a base member of the same name and adds any other.
  for (const std::string& name : extra.getMemberNames()) server[name] = extra[name];
  Json::Value fleet;
  fleet["servers"].append(server);
  return Styled(fleet);
}

TEST(NasSimFleet, MistakesAreReportedWithFileServerAndMember) {
  // Each broken text must be refused with a message that starts with the name given to ParseFleet,
  // then the JSON path of the member at fault, then what is wrong. The non-Latin name is eleven
  // three-byte characters plus one ASCII letter: 34 bytes, although only 12 characters.
  const struct {
    std::string text;
    std::string message;  // the start of the message
  } cases[] = {
      {"{\"servers\": [", "f.json: not a JSON document: Line 1, Column 14"},
      {"{}", "f.json: servers: missing"},
      {R"({"servers": []})", "f.json: servers: expected an array of at least one server"},
      {R"({"servers": [{"name": "A"}]})", "f.json: servers[0].hostId: missing"},
      {R"({"servers": [{"hostId": "zz", "name": "A"}]})",
       "f.json: servers[0].hostId: \"zz\" is not a MAC address"},
      {R"({"servers": [{"hostId": "02:51:56:00:00:01"}]})", "f.json: servers[0].name: missing"},
      {With(R"("colour": "red")"), "f.json: servers[0].colour: unknown member (known: hostId, name,"},
      {With(R"("name": "123456789012345678901234567890123")"),
       "f.json: servers[0].name: \"123456789012345678901234567890123\" is 33 bytes long; at most 32 fit"},
      {With(R"("name": "経理部ファイルサーバーA")"),
       "f.json: servers[0].name: \"経理部ファイルサーバーA\" is 34 bytes long"},
      {With(R"("name": "tab\there")"), "f.json: servers[0].name: not valid UTF-8 text"},
      {With(R"("memoryMB": "4 GB")"), "f.json: servers[0].memoryMB: expected a whole number, found a text"},
      {With(R"("portalPort": 70000)"), "f.json: servers[0].portalPort: 70000 is out of range 1..65535"},
      {With(R"("interfaces": [{}, {"kind": "wifi"}])"),
       "f.json: servers[0].interfaces[1].kind: \"wifi\" is not one of lan, lagg, third"},
      {With(R"("interfaces": [{"kind": "third"}])"), "f.json: servers[0].interfaces[0].name: missing"},
      {With(R"("interfaces": [{}, {}, {}, {}, {}, {}, {}, {}])"),
       "f.json: servers[0].interfaces: 8 entries; at most 7 are possible"},
      {With(R"("interfaces": [{"address": "10.0.0.256"}])"),
       "f.json: servers[0].interfaces[0].address: \"10.0.0.256\" is not a dotted IPv4 address"},
      {With(R"("dns": ["1.1.1.1", "x"])"), "f.json: servers[0].dns[1]: expected a dotted IPv4 address"},
      {With(R"("disks": [{"model": "D", "sizeMB": 1}, {"slot": 0, "model": "D", "sizeMB": 1}])"),
       "f.json: servers[0].disks[1].slot: slot 0 is used twice"},
      {With(R"("disks": [{"model": "D"}])"), "f.json: servers[0].disks[0].sizeMB: missing"},
      {With(R"("volume": {"raidLevel": 1, "disks": [0, 1]})"),
       "f.json: servers[0].volume.disks[0]: no disk in slot 0"},
      {With(R"("behaviour": {"failInitAtStep": "coffee"})"),
       "f.json: servers[0].behaviour.failInitAtStep: expected null or one of volume, account, network, "
       "datetime"},
      {With(R"("behaviour": {"refuseResult": 0})"),
       "f.json: servers[0].behaviour.refuseResult: a refusal must not be 0"},
      {With(R"("behaviour": {"blockedClients": ["localhost"]})"),
       "f.json: servers[0].behaviour.blockedClients[0]: expected a dotted IPv4 address"},
      {With(R"("admin": {"password": "x"})"), "f.json: servers[0].admin.user: missing"},
      {R"({"servers": [{"hostId": "02:51:56:00:00:01", "name": "A"}, {"hostId": "02:51:56:00:00:01", "name": "B"}]})",
       "f.json: servers[1].hostId: \"02:51:56:00:00:01\" is already the host id of servers[0]"},
      {R"({"servers": [{"hostId": "02:51:56:00:00:01", "name": "A"}], "onlineAccounts": [{"email": "a@b.c"}]})",
       "f.json: onlineAccounts[0]: give exactly one of password and passwordMd5"},
      // Brackets nested far deeper than any fleet: refused, not a stack overflow.
      {R"({"servers": )" + std::string(100000, '['),
       "f.json: not a JSON document: nested deeper than 32 levels"},
  };
  // The fleet must be refused, and only the start of the message is compared, so long tails such
  // as the list of known members need not be spelled out.
  for (const auto& c : cases) {
    T_SIM_FLEET fleet;
    std::string why;
    EXPECT_FALSE(ParseFleet(c.text, "f.json", &fleet, &why)) << c.text;
    EXPECT_EQ(why.rfind(c.message, 0), 0u) << "got: " << why << "\nwanted: " << c.message;
  }
  T_SIM_FLEET fleet;
  std::string why;
  EXPECT_FALSE(LoadFleetFile("/nonexistent/fleet.json", &fleet, &why));
  // The message ends with the system's text for the failed open.
  EXPECT_EQ(why, "/nonexistent/fleet.json: cannot open: No such file or directory");
  // The smallest fleet: defaults fill the rest.
  ASSERT_TRUE(ParseFleet(With(""), "f.json", &fleet, &why)) << why;
  const T_SIM_SERVER& s = fleet.vecServers[0];
  // For the members left out, the parser supplies one interface, an initialised server and the
  // admin user name.
  EXPECT_EQ(s.info.byNetifCount, 1);
  EXPECT_EQ(s.info.byInitialized, 1);
  EXPECT_EQ(s.admin.strUser, "admin");
}

TEST(NasSimRules, VolumeChoice) {
  T_SIM_FLEET fleet;
  std::string why;
  // Four healthy disks without a slot, which the cases below address as slots 0 to 3, and a failed
  // disk in slot 7, so slots 4 to 6 and 9 are empty.
  ASSERT_TRUE(ParseFleet(With(R"("disks": [{"model": "D", "sizeMB": 1}, {"model": "D", "sizeMB": 1},
                                           {"model": "D", "sizeMB": 1}, {"model": "D", "sizeMB": 1},
                                           {"slot": 7, "model": "D", "sizeMB": 1, "healthy": false}])"),
                         "f.json", &fleet, &why))
      << why;
  const T_NAS_INFO& server = fleet.vecServers[0].info;
  // chosen is the level the volume gets and slots are the disks it keeps; -1 means ChooseVolume
  // must return false.
  const struct {
    int level;
    std::vector<int> disks;
    int chosen;  // -1: refused
    std::vector<int> slots;
  } cases[] = {
      {3, {2}, 3, {2}},  // Single: one disk
      {3, {0, 1}, -1, {}},
      {1, {0, 1}, 1, {0, 1}},  // RAID 1: exactly two
      {1, {0, 1, 2}, -1, {}},
      {5, {0, 1}, -1, {}},  // RAID 5: three or more
      {5, {0, 1, 3}, 5, {0, 1, 3}},
      {6, {0, 1, 2, 3}, 6, {0, 1, 2, 3}},
      {2, {0, 1, 2}, -1, {}},  // RAID 10: four or more, even
      {2, {0, 1, 2, 3}, 2, {0, 1, 2, 3}},
      {0, {0, 0}, -1, {}},  // a disk twice
      {4, {0, 9}, -1, {}},  // no disk in slot 9
      {4, {0, 7}, -1, {}},  // a failed disk
      {9, {0, 1}, -1, {}},  // no such level
      {4, {}, -1, {}},
  };
  for (const auto& c : cases) {
    // The request is zeroed apart from the level and the selected disks, so nothing else can
    // influence the choice.
    T_NAS_INFO req{};
    req.byRaidLevel = int8_t(c.level);
    req.bySelDiskCount = uint8_t(c.disks.size());
    for (size_t i = 0; i < c.disks.size(); ++i) req.bySelDisk[i] = uint8_t(c.disks[i]);
    T_SIM_VOLUME vol;
    const bool ok = ChooseVolume(server, req, &vol, &why);
    // why is printed along with a failing case to show the refusal reason.
    EXPECT_EQ(ok ? vol.nRaidLevel : -1, c.chosen) << "level " << c.level << ": " << why;
    if (ok) {
      EXPECT_EQ(vol.vecDiskSlots, c.slots);
    }
  }
  // The storage needs leave the choice to the server: with a failed disk there is none.
  T_NAS_INFO need{};
  // Level 100 leaves the choice to the server. With the failed disk among the server's disks the
  // choice is refused, and why names slot 7.
  need.byRaidLevel = 100;
  T_SIM_VOLUME vol;
  EXPECT_FALSE(ChooseVolume(server, need, &vol, &why));
  EXPECT_EQ(why, "the disk in slot 7 has failed");
  T_NAS_INFO healthy = server;
  // Counting only four disks leaves out the failed fifth record, so the server sees four healthy
  // disks.
  healthy.byDiskCount = 4;
  // With four healthy disks, levels 100, 101 and 102 choose 4, 6 and 5, each using all four disks.
  for (const auto& [level, chosen] : {std::pair{100, 4}, std::pair{101, 6}, std::pair{102, 5}}) {
    need.byRaidLevel = int8_t(level);
    ASSERT_TRUE(ChooseVolume(healthy, need, &vol, &why)) << why;
    EXPECT_EQ(vol.nRaidLevel, chosen) << level;
    EXPECT_EQ(vol.vecDiskSlots.size(), 4u);
  }
  healthy.byDiskCount = 2;
  // With two disks, level 101 is refused.
  need.byRaidLevel = 101;
  EXPECT_FALSE(ChooseVolume(healthy, need, &vol, &why));
}

TEST(NasSimRules, ClockText) {
  long long t = 0;
  // The parsed value is an absolute time, while ClockText takes an offset from now. Subtracting
  // the current time turns t into the offset that should print the same text back.
  EXPECT_TRUE(CFleetState::ParseClockText("031514302024.26", &t));
  EXPECT_EQ(CFleetState::ClockText(t - static_cast<long long>(std::time(nullptr))), "031514302024.26");
  // Each of these is refused: an empty text, one digit too many, a space where the dot goes, a
  // letter among the digits, and digits that name no real moment.
  for (const char* bad : {"", "0315143020240.2", "133114302024.26", "023014302024.00", "03151430202x.26",
                          "031514302024 26", "031524002024.00"})
    EXPECT_FALSE(CFleetState::ParseClockText(bad, &t)) << bad;
}

TEST(NasSimRules, ReportedClockRunsFromTheValueSet) {
  long long t = 0;
  ASSERT_TRUE(CFleetState::ParseClockText("030709052013.04", &t));
  const long long offset = t - static_cast<long long>(std::time(nullptr));
  // The reported form uses the same digits reordered: the four digits just before the dot move to
  // the front, and the rest keeps its order.
  EXPECT_EQ(CFleetState::ReportedClockText(offset), "201303070905.04");
}

// Requests as the configuration sheet builds them: a copy of the server's record with the changed
// interfaces in the first slots and the count of slots used.
TEST(NasSimRules, NetworkChanges) {
  // LAN1 is set manually with an address, mask and gateway, while LAN2 to LAN4 use the defaults.
  T_SIM_FLEET fleet;
  std::string why;
  ASSERT_TRUE(ParseFleet(With(R"("interfaces": [{"name": "LAN1", "dhcp": false, "address": "10.0.0.5",
                                                  "netmask": "255.255.255.0", "gateway": "10.0.0.1"},
                                                 {"name": "LAN2"}, {"name": "LAN3"}, {"name": "LAN4"}],
                                  "gatewayInterface": "LAN1")"),
                         "f.json", &fleet, &why))
      << why;
  const T_NAS_INFO server = fleet.vecServers[0].info;
  // Turns an interface entry into a manual one with the given address, mask and gateway, and
  // clears the two flag bits at positions 8 and 9.
  auto manual = [](T_NAS_NETIF n, const char* addr, const char* mask, const char* gw) {
    uint32_t a = 0, m = 0, g = 0;
    ParseIpv4(addr, &a);
    ParseIpv4(mask, &m);
    ParseIpv4(gw, &g);
    n.dwIpAddr = a;
    n.dwNetmask = m;
    n.dwGateway = g;
    n.dwFlags &= ~(3u << 8);
    return n;
  };

  // Only the DNS changed: no interface entry, nothing else moves.
  T_NAS_INFO req = server;
  // A request with no interface entries changes no interface: the result keeps all four, and their
  // bytes equal the server's.
  req.byNetifCount = 0;
  T_NAS_INFO out;
  ASSERT_TRUE(ChangeNetwork(server, req, &out, &why)) << why;
  EXPECT_EQ(out.byNetifCount, 4);
  EXPECT_EQ(std::memcmp(out.tNetif, server.tNetif, sizeof out.tNetif), 0);

  // LAN 2 alone, in slot 0: it changes and the others stay.
  req.byNetifCount = 1;
  // The entry copied from tNetif[1] lands on tNetif[1] of the result, not on slot 0, so entries
  // are matched to interfaces and not to slots.
  req.tNetif[0] = manual(server.tNetif[1], "192.168.1.10", "255.255.255.0", "192.168.1.1");
  ASSERT_TRUE(ChangeNetwork(server, req, &out, &why)) << why;
  EXPECT_EQ(Ipv4Text(out.tNetif[1].dwIpAddr), "192.168.1.10");
  // The cleared flag bits are kept in the result.
  EXPECT_EQ((out.tNetif[1].dwFlags >> 8) & 3, 0u);
  // LAN1 keeps the address it has in the fleet.
  EXPECT_EQ(Ipv4Text(out.tNetif[0].dwIpAddr), "10.0.0.5");

  // Refused as a server refuses them.
  const struct {
    const char* addr;
    const char* mask;
    const char* gw;
    const char* why;
  } refused[] = {
      {"192.168.1.10", "255.255.255.0", "192.168.2.1", "the gateway 192.168.2.1 is outside"},
      {"192.168.1.255", "255.255.255.0", "0.0.0.0", "192.168.1.255 is no host address"},
      {"192.168.1.10", "255.0.255.0", "0.0.0.0", "255.0.255.0 is no subnet mask"},
  };
  for (const auto& c : refused) {
    req.tNetif[0] = manual(server.tNetif[1], c.addr, c.mask, c.gw);
    EXPECT_FALSE(ChangeNetwork(server, req, &out, &why)) << c.addr;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }

  // Mode 3 makes both bonds behind the ports and moves the default route to bond 1; a bond entry
  // of that request then changes the new bond.
  req = server;
  req.byLinkAggr = 3;
  req.byNetifCount = 0;
  // The default route moves to the first bond, so the request names it.
  CopyTextField(req.szGwNetif, "LAGG1");
  ASSERT_TRUE(ChangeNetwork(server, req, &out, &why)) << why;
  // Four ports plus two bonds make six entries, with the bonds in slots 4 and 5.
  ASSERT_EQ(out.byNetifCount, 6);
  EXPECT_EQ(out.byLinkAggr, 3);
  EXPECT_EQ(Text(out.tNetif[4].szName, 8), "LAGG1");
  EXPECT_EQ(Text(out.tNetif[5].szName, 8), "LAGG2");
  EXPECT_EQ(Text(out.szGwNetif, sizeof out.szGwNetif), "LAGG1");
  // ... and back to mode 0 dissolves them.
  T_NAS_INFO back = out;
  // Starting from the bonded result, mode 0 with the route back on LAN1 leaves only the four
  // ports.
  back.byLinkAggr = 0;
  back.byNetifCount = 0;
  CopyTextField(back.szGwNetif, "LAN1");
  T_NAS_INFO out2;
  ASSERT_TRUE(ChangeNetwork(out, back, &out2, &why)) << why;
  EXPECT_EQ(out2.byNetifCount, 4);
  // A default route through a bond the layout does not have, and a layout without its ports.
  req.byLinkAggr = 0;
  // req still names LAGG1 as gateway, which mode 0 does not have, so the change is refused.
  EXPECT_FALSE(ChangeNetwork(server, req, &out, &why));
  T_SIM_FLEET two;
  ASSERT_TRUE(
      ParseFleet(With(R"("interfaces": [{"name": "LAN1"}, {"name": "LAN2"}])"), "f.json", &two, &why));
  req = two.vecServers[0].info;
  // Mode 2 on a server with only LAN1 and LAN2 is refused, and the reason asks for the two missing
  // ports.
  req.byLinkAggr = 2;
  req.byNetifCount = 0;
  EXPECT_FALSE(ChangeNetwork(two.vecServers[0].info, req, &out, &why));
  EXPECT_NE(why.find("needs LAN 3 and LAN 4"), std::string::npos) << why;
}

TEST(NasSimRules, MagicPackets) {
  // Six bytes of 0xFF, then 16 copies of the six-byte MAC: 6 + 96 = 102 bytes.
  std::vector<uint8_t> magic(6, 0xFF);
  const uint8_t mac[6] = {0x02, 0x51, 0x56, 0x10, 0x00, 0x01};
  for (int i = 0; i < 16; ++i) magic.insert(magic.end(), mac, mac + 6);
  uint8_t out[6];
  EXPECT_TRUE(ParseMagicPacket(magic.data(), magic.size(), out));
  EXPECT_EQ(std::memcmp(out, mac, 6), 0);
  // Six bytes more, 108 in all, are taken as a trailing password and accepted. A seventh extra
  // byte (109) is refused, and so is a packet one byte short (101).
  std::vector<uint8_t> withPassword = magic;
  withPassword.insert(withPassword.end(), {1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(ParseMagicPacket(withPassword.data(), withPassword.size(), out));
  withPassword.push_back(7);
  EXPECT_FALSE(ParseMagicPacket(withPassword.data(), withPassword.size(), out));
  EXPECT_FALSE(ParseMagicPacket(magic.data(), magic.size() - 1, out));
  std::vector<uint8_t> broken = magic;
  // Offset 50 lies in the eighth MAC copy, which starts at 6 + 7 × 6 = 48, so one repetition no
  // longer matches.
  broken[50] ^= 1;
  EXPECT_FALSE(ParseMagicPacket(broken.data(), broken.size(), out));
  broken = magic;
  // A wrong first sync byte is enough for a refusal.
  broken[0] = 0xFE;
  EXPECT_FALSE(ParseMagicPacket(broken.data(), broken.size(), out));
}

TEST(NasSimRules, FirmwareImages) {
  // Images are accepted when the header line names this model or *, ends with LF or CRLF, and
  // carries a version other than the running one. They are refused for another model, the running
  // version, no line end, a version too long, a double space, another file format, or an empty
  // file. version stays empty unless the image is accepted.
  const struct {
    const char* content;
    int status;
    const char* version;
  } cases[] = {
      {"HYVEX-IMAGE QX-420 4.3.0\npayload", kFwImageOk, "4.3.0"},
      {"HYVEX-IMAGE * 4.3.0\r\n", kFwImageOk, "4.3.0"},
      {"HYVEX-IMAGE QX-210 4.3.0\n", kFwImageIncompatible, ""},
      {"HYVEX-IMAGE QX-420 4.2.1\n", kFwImageSameVersion, ""},
      {"HYVEX-IMAGE QX-420 4.3.0", kFwImageNotAnImage, ""},               // no line end
      {"HYVEX-IMAGE QX-420 1234567890123456\n", kFwImageNotAnImage, ""},  // a version too long
      {"HYVEX-IMAGE QX-420  4.3\n", kFwImageNotAnImage, ""},
      {"\x7f"
       "ELF",
       kFwImageNotAnImage, ""},
      {"", kFwImageNotAnImage, ""},
  };
  for (const auto& c : cases) {
    std::string version;
    // The model and running version passed in here are what the cases are checked against.
    EXPECT_EQ(CheckFirmwareImage(c.content, "QX-420", "4.2.1", &version), c.status) << c.content;
    EXPECT_EQ(version, c.version) << c.content;
  }
}

TEST(NasSimRules, PortalKeysAreKeptInAPrivateDirectory) {
  // Keys go into a directory that does not exist yet, two levels below the temporary one.
  TempDir tmp;
  const std::string dir = tmp / "state/keys";
  std::string why;
  T_SELF_SIGNED_CERT first, again, fresh, other;
  ASSERT_TRUE(PortalKey(dir, "02:51:56:00:00:01", &first, &why)) << why;
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The directory gets mode 0700 and the key file gets 0600; the file is named after the host id
  // with dashes in place of colons.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir + "/02-51-56-00-00-01.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(PortalKey(dir, "02:51:56:00:00:01", &again, &why)) << why;
  // A second call for the same host id reads the stored key back.
  EXPECT_EQ(EVP_PKEY_eq(first.pKey.get(), again.pKey.get()), 1) << "the same key on the next run";
  ASSERT_TRUE(PortalKey(dir, "02:51:56:00:00:02", &other, &why)) << why;
  EXPECT_NE(EVP_PKEY_eq(first.pKey.get(), other.pKey.get()), 1);
  // An empty directory name stores nothing, so every call makes a new key.
  ASSERT_TRUE(PortalKey("", "02:51:56:00:00:01", &fresh, &why)) << why;
  EXPECT_NE(EVP_PKEY_eq(first.pKey.get(), fresh.pKey.get()), 1) << "without a directory every start is new";
  ASSERT_TRUE(MakeSelfSignedCert("02:51:56:00:00:01", "127.0.0.2", &first, &why)) << why;
  // X509_verify returning 1 shows the certificate is signed by the key left in first.
  EXPECT_EQ(X509_verify(first.pCert.get(), first.pKey.get()), 1);

  // What others can read or change is not used, nor is a key file that holds no key.
  ::chmod((dir + "/02-51-56-00-00-01.pem").c_str(), 0644);
  // A key file that others can read is refused, with a hint to chmod 600.
  EXPECT_FALSE(PortalKey(dir, "02:51:56:00:00:01", &again, &why));
  EXPECT_NE(why.find("chmod 600"), std::string::npos) << why;
  // A file with the right mode that holds no key is refused, with a hint to remove it.
  std::ofstream(dir + "/02-51-56-00-00-03.pem") << "not a key";
  ::chmod((dir + "/02-51-56-00-00-03.pem").c_str(), 0600);
  EXPECT_FALSE(PortalKey(dir, "02:51:56:00:00:03", &again, &why));
  EXPECT_NE(why.find("remove it to make a new one"), std::string::npos) << why;
  ::chmod(dir.c_str(), 0755);
  // The second host id's file is valid, so this refusal comes from the directory's mode 0755
  // alone.
  EXPECT_FALSE(PortalKey(dir, "02:51:56:00:00:02", &again, &why));
  EXPECT_NE(why.find("chmod 700"), std::string::npos) << why;
}

TEST(NasSimProgram, HelpDocumentsTheFleetFileWithAnExampleThatWorks) {
  // --help must exit 0 and print, after an "Example:" line, a fleet file that ParseFleet accepts.
  const auto run = RunProgram({NasSimProcess::Binary(), "--help"}, 20s);
  ASSERT_EQ(run.nExitCode, 0) << run.strErr << run.strError;
  const size_t start = run.strOut.find("Example:\n");
  ASSERT_NE(start, std::string::npos);
  const size_t open = run.strOut.find('{', start);
  // The example ends at a line holding two spaces and a closing brace.
  const size_t close = run.strOut.find("\n  }\n", open);
  ASSERT_NE(close, std::string::npos);
  // close points at that line's newline, so close + 4 - open characters reach up to and including
  // the brace and leave out the final newline.
  const std::string example = run.strOut.substr(open, close + 4 - open);
  T_SIM_FLEET fleet;
  std::string why;
  EXPECT_TRUE(ParseFleet(example, "example", &fleet, &why)) << why << "\n" << example;
  // The help text must name the options, the environment variable, control commands, behaviour
  // members and the firmware header word.
  for (const char* word : {"--fleet", "--count", "--interfaces", "--wol-port", "QUORVIX_WOL_PORT", "rename",
                           "withdraw", "silent", "failInitAtStep", "blockedClients", "HYVEX-IMAGE"})
    EXPECT_NE(run.strOut.find(word), std::string::npos) << word;
}

TEST(NasSimProgram, BadCommandLinesAndFleetFilesEndWithExitCode2) {
  TempDir dir;
  // A fleet file whose https member is text instead of a boolean, so that a fleet error is reached
  // through the command line.
  std::ofstream(dir / "bad.json")
      << R"({"servers": [{"hostId": "02:51:56:00:00:01", "name": "A", "https": "yes"}]})";
  // Each bad command line must exit with code 2 and put the given message on the first line of
  // standard error.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "nas-sim: unknown option '--bogus'"},
      {{"--count", "0"}, "nas-sim: --count takes a number from 1 to 10000, not '0'"},
      {{"--count"}, "nas-sim: --count needs a number"},
      {{"--count", "3", "--fleet", "x.json"}, "nas-sim: give either --fleet or --count, not both"},
      {{"--wol-port", "70000"},
       "nas-sim: --wol-port takes a port from 1 to 65535 (0: no listener), not '70000'"},
      {{"--portal-address", "1.2.3"}, "nas-sim: --portal-address takes a dotted IPv4 address, not '1.2.3'"},
      {{"--help=yes"}, "nas-sim: --help takes no value"},
      {{"--fleet", dir / "bad.json"},
       "nas-sim: " + (dir / "bad.json") + ": servers[0].https: expected true or false, found a text"},
      {{"--fleet", dir / "none.json"},
       "nas-sim: " + (dir / "none.json") + ": cannot open: No such file or directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {NasSimProcess::Binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto run = RunProgram(argv, 20s);
    EXPECT_EQ(run.nExitCode, 2) << c.message;
    // Only the first line of standard error is compared.
    EXPECT_EQ(run.strErr.substr(0, run.strErr.find('\n')), c.message);
  }
  // Two servers may not share a portal address and port.
  std::ofstream(dir / "clash.json")
      << R"({"servers": [{"hostId": "02:51:56:00:00:01", "name": "A", "portalAddress": "127.0.0.9"},
                         {"hostId": "02:51:56:00:00:02", "name": "B", "portalAddress": "127.0.0.9"}]})";
  // Two servers on one portal address with no portalPort both get 8080, the port the message
  // names, so the program refuses the pair.
  const auto run = RunProgram({NasSimProcess::Binary(), "--fleet", dir / "clash.json"}, 20s);
  EXPECT_EQ(run.nExitCode, 2);
  EXPECT_EQ(run.strErr,
            "nas-sim: servers 0 and 1 would both listen on 127.0.0.9:8080; give them different portalPort "
            "values\n");
}

TEST(NasSimProgram, PrintFleetWritesAFleetFile) {
  // --print-fleet writes the three generated servers to standard output and exits 0, and that
  // output must load as a fleet of three.
  const auto run = RunProgram({NasSimProcess::Binary(), "--count", "3", "--print-fleet"}, 20s);
  ASSERT_EQ(run.nExitCode, 0) << run.strErr;
  T_SIM_FLEET fleet;
  std::string why;
  ASSERT_TRUE(ParseFleet(run.strOut, "printed", &fleet, &why)) << why;
  EXPECT_EQ(fleet.vecServers.size(), 3u);
}

}  // namespace
