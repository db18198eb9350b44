// SPDX-License-Identifier: GPL-3.0-or-later
// The rules that read one server record: field codes, interface addressing, display names,
// status, web address, and the checks made when a service record comes in.
#include "kernel/nasconf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "tests/support/nassample.h"
#include "tests/unit/kernel/fakeservice.h"

namespace quorvix {
namespace {

using test::Ipv4Word;
using test::SampleNasInfo;

// Zeroes a conf, sets the same web state at every position and copies in the info.
T_NAS_CONF Conf(const T_NAS_INFO& info, uint32_t dwWebState = ipc::kWebAnswered) {
  T_NAS_CONF conf{};
  for (auto& w : conf.dwWebState) w = dwWebState;
  conf.tInfo = info;
  return conf;
}

TEST(NasConf, StringAndValueCodesReadTheirFields) {
  // The sample record comes from nassample. Codes 0 to 19 read as strings, and -1 or 99 read as
  // empty.
  const T_NAS_CONF conf = Conf(SampleNasInfo(kNasCmdAnnounce));
  const struct {
    int field;
    const char* text;
  } strings[] = {
      {0, "admin"},
      {1, "old secret"},
      {2, ""},
      {3, "Office-NAS"},
      {4, "t6"},
      {5, "00:11:32:AB:CD:00"},
      {6, "031514302024.26"},
      {7, "GMT+01:00"},
      {8, "TS-X64U"},
      {9, "192.168.1.2"},
      {10, "8.8.4.4"},
      {11, "pool.ntp.org"},
      {12, "5.1.3.2450"},
      {13, "LAN1"},
      {14, "Celeron N5105 2.0GHz"},
      {15, ""},
      {16, "12 days 03:14"},
      {17, "10.1.0.1"},
      {18, "Q21XB12345"},
      {19, ""},
      {-1, ""},
      {99, ""},
  };
  // Codes 2, 15 and 19 give empty strings. Codes 15 and 19 are read as values in the next table,
  // so a value code read as a string gives "".
  for (const auto& c : strings) EXPECT_EQ(NasString(conf, c.field), c.text) << c.field;

  // The -1 rows are the reverse case: a string code such as 0 or 3, or a code no value is kept
  // under, such as 20, 26, 27 or 31, gives -1.
  const struct {
    int field;
    int value;
  } values[] = {
      {15, 8192}, {19, 3}, {21, 1}, {22, 2}, {23, 2},  {24, 1},  {25, 1},  {28, 5001},
      {29, 1},    {30, 1}, {0, -1}, {3, -1}, {20, -1}, {26, -1}, {27, -1}, {31, -1},
  };
  for (const auto& c : values) EXPECT_EQ(NasValue(conf, c.field), c.value) << c.field;

  // byLinkAggr is set to 0xFF and bySleepSupport to -1. Both read back as -1 through codes 19 and
  // 30, so byte fields are read as signed.
  T_NAS_INFO bytes{};
  bytes.byLinkAggr = 0xFF;
  bytes.bySleepSupport = -1;
  EXPECT_EQ(NasValue(Conf(bytes), 19), -1) << "bytes come sign-extended";
  EXPECT_EQ(NasValue(Conf(bytes), 30), -1);
}

TEST(NasConf, TextsAreWellFormedUtf8) {
  // The 0xFF byte is not valid UTF-8 and comes back as the replacement character. The valid
  // two-byte character before it is kept as it is.
  char field[16] = "Caf\xC3\xA9 \xFF!";
  EXPECT_EQ(FieldText(field), "Caf\xC3\xA9 \xEF\xBF\xBD!");
  char full[4] = {'a', 'b', 'c', 'd'};  // no terminator: read to the field's end only
  // With no terminator, FieldText reads the 4 bytes of the field and stops there.
  EXPECT_EQ(FieldText(full), "abcd");
}

TEST(NasConf, InterfacesAreFoundByKindAndNumber) {
  T_NAS_INFO info{};
  info.byNetifCount = 5;
  const struct {
    uint32_t kind, number;
    const char* name;
    const char* mac;
  } entries[] = {
      {0, 1, "LAN1", "00:00:00:00:00:01"},  {0, 2, "LAN2", ""},
      {1, 1, "LAGG1", "00:00:00:00:00:03"}, {2, 1, "wifi", "00:00:00:00:00:04"},
      {0, 3, "LAN3", "00:00:00:00:00:05"},
  };
  for (int p = 0; p < 5; ++p) {
    // The kind sits in the low bits and the number starts at bit 4. For example, kind 1 with
    // number 1 gives flags 0x11.
    info.tNetif[p].dwFlags = entries[p].kind | entries[p].number << 4;
    CopyTextField(info.tNetif[p].szName, entries[p].name);
    CopyTextField(info.tNetif[p].szMac, entries[p].mac);
  }
  // Position 5 would match LAN number 4, but it lies beyond byNetifCount, which is 5.
  info.tNetif[5].dwFlags = 0 | 4u << 4;  // beyond byNetifCount: never found
  // The arguments to FindNetif are (info, number, type). Type 0 takes the number as a position: 0
  // and 6 are accepted, 7 and -1 are not. Types 1 to 3 search the first byNetifCount entries for
  // kind type - 1 with that number, so type 1 number 3 finds LAN3 at position 4.
  const struct {
    int type, number, position;
  } finds[] = {
      {0, 0, 0},  {0, 6, 6}, {0, 7, -1}, {0, -1, -1}, {1, 1, 0},  {1, 3, 4},
      {1, 4, -1}, {2, 1, 2}, {3, 1, 3},  {2, 2, -1},  {4, 1, -1}, {-1, 0, -1},
  };
  for (const auto& c : finds)
    EXPECT_EQ(FindNetif(info, c.number, c.type), c.position) << c.type << "/" << c.number;

  // Type 0 counts every entry. Types 1 to 3 count entries of kind type - 1, and LAN2, which has no
  // MAC, is left out of the count of 2.
  EXPECT_EQ(NetifCount(info, 0), 5);
  EXPECT_EQ(NetifCount(info, 1), 2) << "a LAN entry without a MAC address does not count";
  EXPECT_EQ(NetifCount(info, 2), 1);
  EXPECT_EQ(NetifCount(info, 3), 1);
  EXPECT_EQ(NetifCount(info, 4), 0);
}

TEST(NasConf, ListedInterfacesFollowTheAggregationMode) {
  // Four LAN ports, two bonds and a third kind, as a large server reports them.
  T_NAS_INFO info{};
  const struct {
    uint32_t kind, number;
  } entries[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {2, 0}};
  for (const auto& e : entries) {
    // byNetifCount is raised as each entry is written, so it ends at 7 with the entries at
    // positions 0 to 6.
    T_NAS_NETIF& n = info.tNetif[info.byNetifCount++];
    n.dwFlags = e.kind | e.number << 4;
    CopyTextField(n.szMac, "02:00:00:00:00:01");
  }
  const T_NETIF_REF lan1{kNetifTypeLan, 0}, lan2{kNetifTypeLan, 1}, lan3{kNetifTypeLan, 2},
      lan4{kNetifTypeLan, 3}, bond1{kNetifTypeLagg, 0}, bond2{kNetifTypeLagg, 1}, third{kNetifTypeThird, 0};
  // The bond entries take the place of the LAN ports they join, and the third kind is always
  // listed. An unknown mode, such as 9, lists all seven entries.
  const struct {
    int mode;
    std::vector<T_NETIF_REF> listed;
  } cases[] = {
      {0, {lan1, lan2, lan3, lan4, third}},
      {1, {bond1, bond2, lan3, lan4, third}},  // ports 1 and 2 are the bond
      {2, {lan1, lan2, bond1, bond2, third}},  // ports 3 and 4 are the bond
      {3, {bond1, bond2, third}},
      {9, {lan1, lan2, lan3, lan4, bond1, bond2, third}},  // unknown: nothing hidden
  };
  for (const auto& c : cases) {
    info.byLinkAggr = static_cast<uint8_t>(c.mode);
    EXPECT_EQ(ListedNetifs(Conf(info)), c.listed) << "mode " << c.mode;
  }
}

TEST(NasConf, InterfaceFieldsAndDisplayNames) {
  // These reads come from the sample's sixth entry.
  const T_NAS_CONF conf = Conf(SampleNasInfo(kNasCmdAnnounce));
  // Entry 5 of the sample: LAGG, number 5, DHCP, bonding mode 4.
  EXPECT_EQ(NetifString(conf, 5, kNetifFieldIp), "10.1.5.20");
  EXPECT_EQ(NetifString(conf, 5, kNetifFieldNetmask), "255.255.255.0");
  EXPECT_EQ(NetifString(conf, 5, kNetifFieldGateway), "10.1.5.1");
  EXPECT_EQ(NetifString(conf, 5, kNetifFieldCurIp), "10.1.5.21");
  EXPECT_EQ(NetifString(conf, 5, kNetifFieldAddr5), "10.9.9.9");
  EXPECT_EQ(NetifString(conf, 5, kNetifFieldMac), "00:11:32:AB:CD:05");
  EXPECT_EQ(NetifString(conf, 5, kNetifFieldName), "LAGG6");
  // The display name is built from the entry's name. LAGGn becomes LAN 2n-1 + LAN 2n, so LAGG6
  // becomes LAN 11 + LAN 12.
  EXPECT_EQ(NetifString(conf, 5, kNetifFieldDisplayName), "LAN 11 + LAN 12");
  EXPECT_EQ(NetifValue(conf, 5, kNetifFieldAddrMode), 1);
  EXPECT_EQ(NetifValue(conf, 5, kNetifFieldKind), 1);
  EXPECT_EQ(NetifValue(conf, 5, kNetifFieldNumber), 5);
  EXPECT_EQ(NetifValue(conf, 5, kNetifFieldBonding), 4);
  EXPECT_EQ(NetifValue(conf, 5, kNetifFieldWebState), 2);
  // Position -1 gives "", position 7 is past the sample's seven entries and gives -1, and the name
  // asked for as a value also gives -1.
  EXPECT_EQ(NetifString(conf, -1, kNetifFieldIp), "");
  EXPECT_EQ(NetifValue(conf, 7, kNetifFieldKind), -1);
  EXPECT_EQ(NetifValue(conf, 0, kNetifFieldName), -1);

  // A LAN or LAGG prefix is matched in any case. "LAN" followed by anything keeps a space before
  // the rest. A LAGG with no digit, or with 0, or with a letter after it keeps its own text in
  // upper case. Other names are upper-cased, and bytes outside ASCII are left as they are.
  const struct {
    const char* name;
    const char* shown;
  } names[] = {
      {"LAN3", "LAN 3"},
      {"lan1", "LAN 1"},
      {"LAN", "LAN "},
      {"LAGG1", "LAN 1 + LAN 2"},
      {"lagg2", "LAN 3 + LAN 4"},
      {"LAGG", "LAGG"},
      {"LAGG0", "LAGG0"},
      {"LAGGx", "LAGGX"},
      {"wifi", "WIFI"},
      {"", ""},
      {"bond\xC3\xA9", "BOND\xC3\xA9"},
  };
  for (const auto& c : names) EXPECT_EQ(NetifDisplayName(c.name), c.shown) << c.name;
}

TEST(NasConf, StatusAndWebAddress) {
  T_NAS_INFO info = test::SmallNas("00:11:32:00:00:01", "one", "10.0.0.5");
  // Three entries. Only entry 0 has a configured address from SmallNas; entries 1 and 2 get only
  // current addresses here.
  info.byNetifCount = 3;
  info.tNetif[1].dwCurIpAddr = Ipv4Word("10.0.1.5");
  info.tNetif[2].dwCurIpAddr = Ipv4Word("10.0.2.5");
  // Read row by row: a 2 at any position makes the server ready and gives that position's address.
  // Without a 2, a mix that includes 0 gives unknown, and states of only 1 and 3 give not ready.
  // An uninitialised server with all states at 2 reports Uninitialized with position 0's address.
  const struct {
    uint8_t initialized;
    uint32_t web[3];
    int status;
    const char* address;
  } cases[] = {
      {0, {2, 2, 2}, kNasStatusUninitialized, "10.0.0.5"},
      {1, {1, 0, 2}, kNasStatusReady, "10.0.2.5"},
      {1, {1, 0, 3}, kNasStatusUnknown, ""},
      {1, {3, 3, 3}, kNasStatusNotReady, ""},
      {1, {1, 3, 1}, kNasStatusNotReady, ""},
  };
  for (const auto& c : cases) {
    info.byInitialized = c.initialized;
    T_NAS_CONF conf = Conf(info, ipc::kWebAnswered);
    for (int p = 0; p < 3; ++p) conf.dwWebState[p] = c.web[p];
    EXPECT_EQ(NasStatus(conf), c.status);
    EXPECT_EQ(NasWebAddress(conf), c.address);
  }
  // Positions beyond byNetifCount do not count.
  T_NAS_CONF conf = Conf(info, ipc::kWebNoLink);
  conf.dwWebState[5] = ipc::kWebAnswered;
  EXPECT_EQ(NasStatus(conf), kNasStatusNotReady);
}

TEST(NasConf, IncomingRecordsAreParsedAndBounded) {
  T_NAS_INFO info = SampleNasInfo(kNasCmdAnnounce);
  T_NAS_CONF conf{};
  // The web state comes from the record, the packet is parsed into tInfo, and the sample's seven
  // interfaces arrive.
  ASSERT_TRUE(MakeNasConf(test::NasRecord(ipc::kFeedbackNas, ipc::kNasAdded, info, ipc::kWebNoAnswer), conf));
  EXPECT_STREQ(conf.tInfo.szServerName, "Office-NAS");
  EXPECT_EQ(conf.dwWebState[6], ipc::kWebNoAnswer);
  EXPECT_EQ(conf.tInfo.byNetifCount, 7);

  // A server claiming more entries than a record holds is cut to the record.
  ipc::T_NAS_FEEDBACK record = test::NasRecord(ipc::kFeedbackNas, ipc::kNasAdded, info);
  T_NAS_INFO parsed{};
  ASSERT_GE(ParsePacket(&parsed, record.tData.byPacket), 0);
  // Rewrite the counts attribute (id 1, right after the host id) with 200 interfaces and disks.
  uint8_t* p = record.tData.byPacket + kPacketHeaderSize;
  p += 4 + ((p[3] + 3) & ~3);  // skip the host id record
  // Byte 1 of the attribute head is its id. The assert makes sure the rewrite below lands on the
  // counts.
  ASSERT_EQ(p[1], kNasIntCounts);
  p[4 + 1] = 200;  // the value is big-endian: aggregation, interfaces, disks, reserved
  p[4 + 2] = 200;
  ASSERT_TRUE(MakeNasConf(record, conf));
  // Counts of 200 are capped to what the arrays hold, so no later read runs past them.
  EXPECT_LE(conf.tInfo.byDiskCount, kNasMaxDisks);
  EXPECT_LE(conf.tInfo.byNetifCount, kNasMaxNetifs);

  // Zeroing the first 8 bytes removes the packet's magic, and MakeNasConf refuses the record.
  std::memset(record.tData.byPacket, 0, 8);  // no magic: not a packet
  EXPECT_FALSE(MakeNasConf(record, conf));
}

// The pairs show a precedence: 0x20 wins over 0x4000, 0x4000 over 0x100, and 0x8 over 0x4. Masks
// with none of 0x20, 0x4000, 0x100 or 0x8, including 0, give step 0.
TEST(NasConf, InitStepFollowsTheMaskBits) {
  const struct {
    uint32_t mask;
    int step;
  } cases[] = {
      {0x20, 2}, {0x20 | 0x4000, 2}, {0x4000, 1}, {0x4000 | 0x100, 1}, {0x100, 3}, {0x180, 3},
      {0x8, 4},  {0x8 | 0x4, 4},     {0x4, 0},    {0x2000, 0},         {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(InitStep(c.mask), c.step) << std::hex << c.mask;
}

TEST(NasConf, AddressesParseAsTheSocketLibraryDoes) {
  EXPECT_EQ(ParseAddress("192.168.1.2"), Ipv4Word("192.168.1.2"));
  // Text that cannot be parsed, including an empty string, gives all ones, the same word as
  // 255.255.255.255. The DNS case in the config test relies on this.
  EXPECT_EQ(ParseAddress("not an address"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseAddress(""), 0xFFFFFFFFu);
  EXPECT_EQ(DottedAddress(Ipv4Word("10.0.0.1")), "10.0.0.1");
}

}  // namespace
}  // namespace quorvix
