// SPDX-License-Identifier: GPL-3.0-or-later
// Building packets from T_NAS_INFO and parsing them back: exact bytes, build order, round
// trips and the records the parser must skip.
#include "protocol/nascodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/nassample.h"

using namespace quorvix;  // the protocol library

namespace {

using quorvix::test::Ipv4Word;
using quorvix::test::SampleNasInfo;

// Zeroes every byte, then sets the three signed byte fields to -1. The builder emits no attribute
// for a negative value, so a blank record carries only what a test sets.
T_NAS_INFO Blank(uint8_t byCommand) {
  T_NAS_INFO in;
  std::memset(&in, 0, sizeof in);
  in.byCommand = byCommand;
  in.byPowerAction = -1;
  in.byRaidLevel = -1;
  in.bySleepSupport = -1;
  return in;
}

std::vector<uint8_t> Bytes(const uint8_t* p, int n) {
  return std::vector<uint8_t>(p, p + n);
}

// A plain packet whose payload is the given raw attribute bytes.
struct RawPacket {
  alignas(4) uint8_t buf[2048] = {};
  // Builds the packet in this array, which belongs to the caller and so never grows. The raw
  // attribute bytes are then copied straight after the 36-byte header and the length is written by
  // hand, bypassing the Add functions so that malformed records reach the parser.
  explicit RawPacket(const std::vector<uint8_t>& attrs, uint8_t byCommand = kNasCmdAnnounce) {
    uint8_t* p = buf;
    InitPacket(&p, sizeof buf, byCommand);
    std::memcpy(buf + 36, attrs.data(), attrs.size());
    StoreBe16(buf + kPktOffLength, uint16_t(36 + attrs.size()));
  }
};

// The (kind, id, index) of every record, in packet order.
std::vector<std::tuple<int, int, int>> Records(const uint8_t* p) {
  std::vector<std::tuple<int, int, int>> out;
  // Each record is a 4-byte head of kind, id, index and value length, followed by the value padded
  // to a multiple of 4. A length of 5 advances 4 + 8 = 12 bytes. The walk stops when fewer than 4
  // bytes remain.
  for (int off = 36; off + 4 <= PacketLength(p); off += 4 + ((p[off + 3] + 3) & ~3))
    out.emplace_back(p[off], p[off + 1], p[off + 2]);
  return out;
}

// Reports the first differing field offset, which names the field in the layout table.
void ExpectSameInfo(const T_NAS_INFO& want, const T_NAS_INFO& got, const char* what) {
  const auto* a = reinterpret_cast<const uint8_t*>(&want);
  const auto* b = reinterpret_cast<const uint8_t*>(&got);
  // Compares every byte, unused areas included, so a stray write anywhere in the record is
  // reported.
  for (size_t i = 0; i < sizeof want; ++i) {
    if (a[i] != b[i]) {
      ADD_FAILURE() << what << ": records differ first at offset " << i << " (want " << int(a[i]) << ", got "
                    << int(b[i]) << ")";
      return;
    }
  }
}

TEST(BuildPacket, ExactBytesOfASmallAnnouncement) {
  T_NAS_INFO in = Blank(kNasCmdAnnounce);
  CopyTextField(in.szHostId, "AB");
  in.byNetifCount = 1;
  in.byHttps = 1;
  in.dwWebPort = 80;
  in.tNetif[0].dwFlags = 0x1u | 2u << 4 | 1u << 12 | 4u << 26;  // LAGG 2, link, bonding 802.3ad
  in.tNetif[0].dwIpAddr = Ipv4Word("192.168.1.2");
  CopyTextField(in.tNetif[0].szName, "LAN1");
  in.dwDns[0] = Ipv4Word("8.8.4.4");
  CopyTextField(in.szServerName, "N");

  OwnedPacket p;
  ASSERT_EQ(BuildPacket(p.addr(), 512, &in), QV_OK);
  const std::vector<uint8_t> expected = {
      '@', 'Q', 'u', 'o', 'r',  'V', 'i',  'x',  0, 120, 36, 1, 2, 1, 0, 0,              // header
      0,   0,   0,   0,   0,    0,   0,    0,    0, 0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0,  // seed, key
      4,   2,   0,   3,   'A',  'B', 0,    0,                                            // String 2 host id
      1,   1,   0,   4,   0,    1,   0,    0,                                            // Integer 1 counts
      1,   2,   0,   4,   1,    0,   0,    80,                   // Integer 2 https | port
      1,   5,   0,   4,   0x14, 0,   0,    0x21,                 // Integer 5 packed flags
      2,   2,   0,   4,   2,    1,   0xA8, 0xC0,                 // Address 2 ip
      4,   13,  0,   1,   0,    0,   0,    0,                    // String 13 (empty)
      4,   14,  0,   5,   'L',  'A', 'N',  '1',  0, 0,   0,  0,  // String 14 name
      4,   15,  0,   1,   0,    0,   0,    0,                    // String 15 (empty)
      2,   1,   0,   4,   4,    4,   8,    8,                    // Address 1 dns
      4,   5,   0,   2,   'N',  0,   0,    0,                    // String 5 name
  };
  ASSERT_EQ(p.length(), int(expected.size()));
  EXPECT_EQ(Bytes(p.get(), p.length()), expected);
}

TEST(BuildPacket, OrderOfARequestAndAnAnswer) {
  T_NAS_INFO in = Blank(kNasCmdRequest);
  CopyTextField(in.szHostId, "h");
  // A request without an update mask is refused, so one bit is set.
  in.dwUpdateMask = kNasUpdPower;
  in.byPowerAction = 1;
  in.byRaidLevel = 1;
  in.bySelDiskCount = 2;
  in.byDiskCount = 1;
  in.tDisk[0].dwSizeMB = 100;
  CopyTextField(in.tDisk[0].szModel, "d");
  in.byNetifCount = 1;
  in.nResult = 5;
  in.dwMemoryMB = 1;
  CopyTextField(in.szTimeZone, "tz");
  CopyTextField(in.szGwNetif, "LAN1");
  using R = std::tuple<int, int, int>;
  // Both commands open with host id, counts, the power-action and RAID-level records (ids 9 and
  // 12) and two Integer 13 records with indices 0 and 1, matching bySelDiskCount = 2. Both close
  // with the packed interface flags, the three interface strings and String 8. Only the records in
  // between differ.
  const std::vector<R> request = {{4, 2, 0},  {1, 1, 0},  {1, 9, 0},  {1, 12, 0}, {1, 13, 0}, {1, 13, 1},
                                  {1, 3, 0},  {4, 9, 0},  {4, 10, 0}, {4, 20, 0}, {4, 16, 0}, {1, 5, 0},
                                  {4, 13, 0}, {4, 14, 0}, {4, 15, 0}, {4, 8, 0}};
  // An answer instead carries Integer 2 (https and port), the disk record Integer 14, Integer 10
  // (which the parser stores in dwMemoryMB), String 17 and more Integers. It drops the request's
  // Strings 9, 10 and 20.
  const std::vector<R> answer = {{4, 2, 0},  {1, 1, 0},  {1, 9, 0},  {1, 12, 0}, {1, 13, 0},
                                 {1, 13, 1}, {1, 2, 0},  {1, 3, 0},  {1, 4, 0},  {1, 14, 0},
                                 {1, 6, 0},  {4, 17, 0}, {1, 10, 0}, {4, 16, 0}, {1, 5, 0},
                                 {4, 13, 0}, {4, 14, 0}, {4, 15, 0}, {4, 8, 0}};
  OwnedPacket req;
  ASSERT_EQ(BuildPacket(req.addr(), 512, &in), QV_OK);
  EXPECT_EQ(Records(req.get()), request);
  // Only the command byte changes, so the difference between the two lists comes from the command
  // alone.
  in.byCommand = kNasCmdAnswer;
  OwnedPacket ans;
  ASSERT_EQ(BuildPacket(ans.addr(), 512, &in), QV_OK);
  EXPECT_EQ(Records(ans.get()), answer);
}

// Every field a command carries comes back; the others come back zero.
TEST(BuildPacket, FullRecordRoundTrips) {
  for (uint8_t cmd : {kNasCmdAnnounce, kNasCmdRequest, kNasCmdAnswer, kNasCmdWithdraw}) {
    const T_NAS_INFO in = SampleNasInfo(cmd);
    OwnedPacket p;
    ASSERT_EQ(BuildPacket(p.addr(), 512, &in), QV_OK) << int(cmd);
    // The 512 passed in is only a starting size. An owned buffer can grow, and 2048 is the largest
    // packet size.
    EXPECT_LE(p.length(), 2048);
    T_NAS_INFO out;
    // ParsePacket returns the number of records it walked, so a full sample must give more than
    // zero.
    ASSERT_GT(ParsePacket(&out, p.get()), 0);

    // want drops what the command does not carry. User, password, new password and client IP go
    // only in requests. Web settings, memory, disks, model, firmware, CPU, uptime and serial go
    // only in announcements and answers. nResult goes only in answers, and the update mask only in
    // requests and answers. A withdrawal keeps none of these.
    T_NAS_INFO want = in;
    if (cmd != kNasCmdRequest) {
      std::memset(want.szUser, 0, sizeof want.szUser);
      std::memset(want.szPassword, 0, sizeof want.szPassword);
      std::memset(want.szNewPassword, 0, sizeof want.szNewPassword);
      std::memset(want.szClientIp, 0, sizeof want.szClientIp);
    }
    if (cmd != kNasCmdAnnounce && cmd != kNasCmdAnswer) {
      want.byHttps = 0;
      want.dwWebPort = 0;
      want.dwMemoryMB = 0;
      std::memset(want.tDisk, 0, sizeof want.tDisk);
      std::memset(want.szModel, 0, sizeof want.szModel);
      std::memset(want.szFwVersion, 0, sizeof want.szFwVersion);
      std::memset(want.szCpu, 0, sizeof want.szCpu);
      std::memset(want.szUptime, 0, sizeof want.szUptime);
      std::memset(want.szSerial, 0, sizeof want.szSerial);
    }
    if (cmd != kNasCmdAnswer) want.nResult = 0;
    if (cmd != kNasCmdAnswer && cmd != kNasCmdRequest) want.dwUpdateMask = 0;
    ExpectSameInfo(want, out, ("command " + std::to_string(cmd)).c_str());
  }
}

// Records are packed and live inside other structures at any offset; parsing into one at
// an odd address must not go through misaligned word pointers (the sanitizer build checks).
TEST(ParsePacket, FillsARecordAtAnyAddress) {
  const T_NAS_INFO in = SampleNasInfo(kNasCmdAnnounce);
  OwnedPacket p;
  ASSERT_EQ(BuildPacket(p.addr(), 512, &in), QV_OK);
  // The storage is static and 8-aligned, so offsets 1 to 3 put the record at addresses that are
  // not multiples of 4. memcpy then reads the record back at a proper alignment.
  alignas(8) static unsigned char storage[sizeof(T_NAS_INFO) + 8];
  for (std::size_t offset = 1; offset < 4; ++offset) {
    auto* out = reinterpret_cast<T_NAS_INFO*>(storage + offset);
    ASSERT_GT(ParsePacket(out, p.get()), 0);
    T_NAS_INFO copy;
    std::memcpy(&copy, out, sizeof copy);
    // These are word fields deep in the interface array, where a misaligned store would land.
    EXPECT_EQ(copy.tNetif[3].dwCurIpAddr, in.tNetif[3].dwCurIpAddr) << offset;
    EXPECT_EQ(copy.tNetif[6].dwAddr5, in.tNetif[6].dwAddr5) << offset;
  }
}

TEST(ParsePacket, HeaderOnlyGivesAnEmptyRecord) {
  OwnedPacket p;
  // Size 0 gives an owned default buffer holding just the 36-byte header.
  ASSERT_EQ(InitPacket(p.addr(), 0, kNasCmdWithdraw), QV_OK);
  T_NAS_INFO out;
  // Filled with 0xEE so the comparison shows that ParsePacket clears every byte and then sets only
  // the command from the header.
  std::memset(&out, 0xEE, sizeof out);
  EXPECT_EQ(ParsePacket(&out, p.get()), 0);
  T_NAS_INFO want;
  std::memset(&want, 0, sizeof want);
  want.byCommand = kNasCmdWithdraw;
  ExpectSameInfo(want, out, "header only");
}

TEST(ParsePacket, NegativeFieldsProduceNoAttributeAndParseAsZero) {
  T_NAS_INFO in = Blank(kNasCmdAnnounce);
  OwnedPacket p;
  ASSERT_EQ(BuildPacket(p.addr(), 512, &in), QV_OK);
  // The -1 that Blank puts in the power action, RAID level and sleep support produces no Integer
  // 9, 12 or 23 record, and the absent records parse as zero.
  for (const auto& r : Records(p.get())) {
    EXPECT_NE(r, std::make_tuple(1, 9, 0));
    EXPECT_NE(r, std::make_tuple(1, 12, 0));
    EXPECT_NE(r, std::make_tuple(1, 23, 0));
  }
  T_NAS_INFO out;
  ASSERT_GE(ParsePacket(&out, p.get()), 0);
  EXPECT_EQ(out.byPowerAction, 0);
  EXPECT_EQ(out.byRaidLevel, 0);
  EXPECT_EQ(out.bySleepSupport, 0);
}

TEST(ParsePacket, SkipsWhatDoesNotFit) {
  const std::string name33(32, 'n');  // 33 bytes with the NUL: fits szServerName exactly
  const std::string name34(33, 'n');
  struct Case {
    const char* what;
    std::vector<uint8_t> attrs;
    int nRecords;
    std::function<bool(const T_NAS_INFO&)> check;
  };
  auto str = [](int id, int idx, const std::string& s) {
    // Builds a String record: the length byte counts the NUL and the value is zero-padded to a
    // multiple of 4. Thirty-two characters give length 33 and a record of 4 + 36 = 40 bytes.
    std::vector<uint8_t> r(4 + ((s.size() + 1 + 3) & ~size_t(3)), 0);
    r[0] = 4;
    r[1] = uint8_t(id);
    r[2] = uint8_t(idx);
    r[3] = uint8_t(s.size() + 1);
    std::memcpy(r.data() + 4, s.data(), s.size());
    return r;
  };
  auto cat = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> r(a.size() + b.size());
    std::memcpy(r.data(), a.data(), a.size());
    std::memcpy(r.data() + a.size(), b.data(), b.size());
    return r;
  };
  // Each case holds raw records and the count ParsePacket must return, and that count includes
  // records it skips. A field is filled only when the text with its NUL fits, the index lies
  // within the field's array, an Integer is 4 bytes, and the kind and id are known; otherwise it
  // stays zero. A record claiming more bytes than remain ends the walk uncounted, keeping earlier
  // values. Integers are read signed, so four 0xFF bytes give -1.
  const std::vector<Case> cases = {
      {"33-byte server name", str(5, 0, name33), 1,
       [&](const T_NAS_INFO& i) { return std::string(i.szServerName) == name33; }},
      {"34-byte server name", str(5, 0, name34), 1,
       [](const T_NAS_INFO& i) { return i.szServerName[0] == 0; }},
      {"host id of 20 bytes without NUL",
       {4,   2,   0,   20,  '0', '1', '2', '3', '4', '5', '6', '7',
        '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'},
       1,
       [](const T_NAS_INFO& i) { return i.szHostId[0] == 0; }},
      {"Integer 5 index 7",
       {1, 5, 7, 4, 0, 0, 0x10, 0},
       1,
       [](const T_NAS_INFO& i) { return i.tNetif[6].dwFlags == 0; }},
      {"Address 1 index 2", {2, 1, 2, 4, 1, 2, 3, 4}, 1, [](const T_NAS_INFO& i) { return i.dwDns[1] == 0; }},
      {"Integer 14 index 16",
       {1, 14, 16, 4, 0, 0, 1, 3},
       1,
       [](const T_NAS_INFO& i) { return i.tDisk[15].bySlot == 0; }},
      {"Integer of 8 bytes",
       {1, 10, 0, 8, 0, 0, 0, 1, 0, 0, 0, 1},
       1,
       [](const T_NAS_INFO& i) { return i.dwMemoryMB == 0; }},
      {"Integer ids 15-22 and Binary",
       {1, 15, 0, 4, 0, 0, 0, 1, 8, 1, 0, 1, 7, 0, 0, 0},
       2,
       [](const T_NAS_INFO& i) { return i.dwMemoryMB == 0; }},
      {"unknown kind", {3, 10, 0, 4, 0, 0, 0, 1}, 1, [](const T_NAS_INFO& i) { return i.dwMemoryMB == 0; }},
      {"last record claims more than remains",
       cat({1, 10, 0, 4, 0, 0, 0, 9}, {4, 1, 0, 9, 'm', 'o', 'd', 'e'}), 1,
       [](const T_NAS_INFO& i) { return i.dwMemoryMB == 9 && i.szModel[0] == 0; }},
      {"text after its NUL is dropped",
       {4, 1, 0, 4, 'a', 0, 'b', 'c'},
       1,
       [](const T_NAS_INFO& i) { return std::memcmp(i.szModel, "a\0\0\0", 4) == 0; }},
      {"signed power action",
       {1, 9, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF},
       1,
       [](const T_NAS_INFO& i) { return i.byPowerAction == -1; }},
  };
  for (const Case& c : cases) {
    RawPacket raw(c.attrs);
    T_NAS_INFO out;
    EXPECT_EQ(ParsePacket(&out, raw.buf), c.nRecords) << c.what;
    EXPECT_TRUE(c.check(out)) << c.what;
  }
}

TEST(ParsePacket, RefusesWhatIsNotAPacket) {
  RawPacket raw({1, 10, 0, 4, 0, 0, 0, 9});
  T_NAS_INFO out;
  EXPECT_EQ(ParsePacket(nullptr, raw.buf), QV_EINVAL);
  EXPECT_EQ(ParsePacket(&out, nullptr), QV_EINVAL);
  raw.buf[0] = 'X';
  EXPECT_EQ(ParsePacket(&out, raw.buf), QV_EBADMAGIC);
  raw.buf[0] = '@';
  StoreBe16(raw.buf + kPktOffLength, 4000);  // would walk past any buffer
  EXPECT_EQ(ParsePacket(&out, raw.buf), QV_EBADPACKET);
}

TEST(BuildPacket, RefusesBadRecords) {
  struct Case {
    const char* what;
    std::function<void(T_NAS_INFO&)> spoil;
    int nSize;
  };
  // These are limits the builder enforces: at most 16 disks and 7 interfaces, a nonzero update
  // mask for requests, no command 6, a nonnegative size, and at most 16 selected disks when a RAID
  // level is set.
  const std::vector<Case> cases = {
      {"17 disks", [](T_NAS_INFO& i) { i.byDiskCount = 17; }, 512},
      {"8 interfaces", [](T_NAS_INFO& i) { i.byNetifCount = 8; }, 512},
      {"request without mask", [](T_NAS_INFO& i) { i.byCommand = kNasCmdRequest, i.dwUpdateMask = 0; }, 512},
      {"command 6", [](T_NAS_INFO& i) { i.byCommand = 6; }, 512},
      {"negative size", [](T_NAS_INFO&) {}, -1},
      {"17 selected disks for a volume", [](T_NAS_INFO& i) { i.byRaidLevel = 1, i.bySelDiskCount = 17; },
       512},
  };
  for (const Case& c : cases) {
    T_NAS_INFO in = Blank(kNasCmdAnnounce);
    c.spoil(in);
    // Starting from null, a refused build must leave p null, so no buffer is handed out.
    uint8_t* p = nullptr;
    EXPECT_EQ(BuildPacket(&p, c.nSize, &in), QV_EINVAL) << c.what;
    EXPECT_EQ(p, nullptr) << c.what;
  }
  // Without a volume the selection is not read, so its count does not matter.
  T_NAS_INFO in = Blank(kNasCmdAnnounce);
  in.bySelDiskCount = 200;
  OwnedPacket p;
  EXPECT_EQ(BuildPacket(p.addr(), 512, &in), QV_OK);
}

TEST(BuildPacket, FieldFilledToItsLastByteIsCutToTheField) {
  T_NAS_INFO in = Blank(kNasCmdAnnounce);
  std::memset(in.szSerial, 'S', sizeof in.szSerial);  // no NUL: runs into the unused tail
  std::memset(in.byUnused2045, 'X', sizeof in.byUnused2045);
  OwnedPacket p;
  ASSERT_EQ(BuildPacket(p.addr(), 512, &in), QV_OK);
  T_NAS_INFO out;
  ASSERT_GT(ParsePacket(&out, p.get()), 0);
  // 31 'S' and no 'X' come back: the text is cut inside szSerial rather than read on into
  // byUnused2045.
  EXPECT_EQ(std::string(out.szSerial), std::string(31, 'S'));
}

TEST(NetifFlags, WirePacking) {
  struct Case {
    uint32_t dwFlags;
    uint32_t dwWire;
  };
  // In the last case, 0x10001021 keeps 0x021, moves bit 12 to 28 and moves bit 28 down by 2 to 26,
  // giving 0x14000021. Unpacking is the exact inverse for every value here.
  const std::vector<Case> cases = {
      {0x00000FFF, 0x00000FFF},  // bits 0-11 stay
      {0x00003000, 0x30000000},  // link state 12-13 -> 28-29
      {0x3FFFC000, 0x0FFFF000},  // bits 14-29 -> 12-27
      {0x10001021, 0x14000021},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackNetifFlags(c.dwFlags), c.dwWire) << std::hex << c.dwFlags;
    EXPECT_EQ(UnpackNetifFlags(c.dwWire), c.dwFlags) << std::hex << c.dwWire;
  }
  EXPECT_EQ(PackNetifFlags(0xC0000000), 0u);  // bits 30-31 are not transmitted
}

}  // namespace
