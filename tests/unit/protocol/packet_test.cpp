// SPDX-License-Identifier: GPL-3.0-or-later
// The packet buffer: header, free-space marker, growth and the append rules.
#include "protocol/packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/scramble.h"
#include "tests/support/nassample.h"

using namespace quorvix;  // the protocol library

namespace {

// The two bytes just past the packet's length hold its free space. They are read with memcpy
// because that offset need not be aligned, and the tests compare the value as a native integer.
uint16_t Marker(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p + PacketLength(p), 2);
  return v;
}

std::vector<uint8_t> Bytes(const uint8_t* p, int n) {
  return std::vector<uint8_t>(p, p + n);
}

TEST(InitPacket, OwnedBufferHeaderAndCapacity) {
  struct Case {
    int nSize;
    int nCapacity;
  };
  // Size 0 means the 512 default, and larger sizes round up, so 513 gives 1024. The marker then
  // holds capacity minus the 36-byte header, which is 476 for 512.
  for (const Case& c : std::vector<Case>{{0, 512}, {512, 512}, {513, 1024}, {2048, 2048}}) {
    OwnedPacket p;
    ASSERT_EQ(InitPacket(p.addr(), c.nSize, kNasCmdAnswer), QV_OK) << c.nSize;
    const uint8_t header[16] = {'@', 'Q', 'u', 'o', 'r', 'V', 'i', 'x', 0, 36, 36, 1, 4, 1, 0, 0};
    EXPECT_EQ(Bytes(p.get(), 16), Bytes(header, 16));
    // The 20 bytes after the 16-byte header, the seed and key area, start zeroed.
    EXPECT_EQ(Bytes(p.get() + 16, 20), std::vector<uint8_t>(20, 0));
    EXPECT_EQ(Marker(p.get()), c.nCapacity - 36) << c.nSize;
  }
}

TEST(InitPacket, CallersBufferIsNotOwned) {
  alignas(4) uint8_t buf[64];
  uint8_t* p = buf;
  ASSERT_EQ(InitPacket(&p, 63, kNasCmdDiscover), QV_OK);  // rounded down to 60
  EXPECT_EQ(p, buf);
  EXPECT_EQ(p[kPktOffFlags], 0);
  EXPECT_EQ(Marker(p), 60 - 36);
  EXPECT_EQ(FreePacket(&p), QV_ENOMEM);  // refused and left alone
  EXPECT_EQ(p, buf);
}

TEST(InitPacket, RefusesBadArguments) {
  alignas(4) uint8_t buf[64];
  struct Case {
    bool bOwnBuffer;
    int nSize;
    int nCommand;
    int nExpected;
  };
  // A null start asks for an owned buffer, so only size and command are checked and p stays null
  // on refusal. A caller's size rounds down to a multiple of 4 and must leave room past the
  // 36-byte header for the 2-byte marker. So 39 rounds to 36 and is refused, while 40 leaves 4
  // bytes.
  const std::vector<Case> cases = {
      {false, -1, 1, QV_EINVAL}, {false, 2049, 1, QV_EINVAL}, {false, 0, 6, QV_EINVAL},
      {false, 0, -1, QV_EINVAL}, {true, 36, 1, QV_EBUFSMALL}, {true, 39, 1, QV_EBUFSMALL},
      {true, 40, 1, QV_OK},
  };
  for (const Case& c : cases) {
    uint8_t* p = c.bOwnBuffer ? buf : nullptr;
    EXPECT_EQ(InitPacket(&p, c.nSize, c.nCommand), c.nExpected) << c.nSize << " " << c.nCommand;
    if (!c.bOwnBuffer) {
      EXPECT_EQ(p, nullptr);
    }
  }
  EXPECT_EQ(InitPacket(nullptr, 0, 1), QV_EINVAL);
}

TEST(FreePacket, AcceptsNullAndNullsTheOwner) {
  uint8_t* p = nullptr;
  // A null owner is accepted and nothing is done; only a missing slot is an error. Freeing sets
  // the owner to null, so a second call finds null and returns QV_OK.
  EXPECT_EQ(FreePacket(&p), QV_OK);
  EXPECT_EQ(FreePacket(nullptr), QV_EINVAL);
  ASSERT_EQ(InitPacket(&p, 0, 1), QV_OK);
  EXPECT_EQ(FreePacket(&p), QV_OK);
  EXPECT_EQ(p, nullptr);
}

TEST(CheckPacket, ValidatesTheHeader) {
  alignas(4) uint8_t good[64];
  uint8_t* p = good;
  ASSERT_EQ(InitPacket(&p, sizeof good, kNasCmdAnnounce), QV_OK);
  // One 8-byte Integer record gives a length of 44.
  ASSERT_EQ(AddInteger(&p, 1, 0, 7), QV_OK);
  int nLength = 0;
  ASSERT_EQ(CheckPacket(good, &nLength), QV_OK);
  EXPECT_EQ(nLength, 44);

  struct Case {
    const char* what;
    int nOffset;
    uint8_t byValue;
    int nExpected;
  };
  // Each case corrupts one byte of a copy. Length 44 is 0x002C: putting 0 or 35 in the low byte
  // drops it below the header, and putting 0x08 in the high byte makes 0x082C. Mode 2 marks the
  // packet scrambled, and its unsealed checksum then fails.
  const std::vector<Case> cases = {
      {"magic", 0, '#', QV_EBADMAGIC},
      {"mode 0", kPktOffMode, 0, QV_EBADMODE},
      {"mode 3", kPktOffMode, 3, QV_EBADMODE},
      {"command 6", kPktOffCommand, 6, QV_EBADCOMMAND},
      {"length 0", kPktOffLength + 1, 0, QV_EBADPACKET},
      {"length 35", kPktOffLength + 1, 35, QV_EBADPACKET},
      {"length 2049", kPktOffLength, 0x08, QV_EBADPACKET},  // 0x082C: past any buffer
      {"scrambled, checksum off", kPktOffMode, 2, QV_EBADPACKET},
  };
  for (const Case& c : cases) {
    uint8_t bad[64];
    std::memcpy(bad, good, sizeof bad);
    bad[c.nOffset] = c.byValue;
    EXPECT_EQ(CheckPacket(bad, nullptr), c.nExpected) << c.what;
  }
  EXPECT_EQ(CheckPacket(nullptr, nullptr), QV_EINVAL);

  // A scrambled packet passes once its checksum brings the XOR to zero.
  good[kPktOffMode] = kPktModeScrambled;
  ASSERT_EQ(SealPacket(good), QV_OK);
  EXPECT_EQ(CheckPacket(good, nullptr), QV_OK);
}

TEST(CheckDatagram, RefusesShortAndLyingDatagrams) {
  alignas(4) uint8_t buf[64] = {};
  uint8_t* p = buf;
  ASSERT_EQ(InitPacket(&p, sizeof buf, kNasCmdAnnounce), QV_OK);
  ASSERT_EQ(AddInteger(&p, 1, 0, 7), QV_OK);
  int nLength = 0;
  // The datagram size must cover the length in the header: 44 and more pass, 43 is short, and 35
  // is below the header.
  EXPECT_EQ(CheckDatagram(buf, 44, &nLength), QV_OK);
  EXPECT_EQ(nLength, 44);
  EXPECT_EQ(CheckDatagram(buf, 48, nullptr), QV_OK);  // trailing bytes are not the packet's
  EXPECT_EQ(CheckDatagram(buf, 43, nullptr), QV_EBADPACKET);
  EXPECT_EQ(CheckDatagram(buf, 35, nullptr), QV_EBADPACKET);
  EXPECT_EQ(CheckDatagram(nullptr, 44, nullptr), QV_EINVAL);
}

TEST(AddAttribute, RecordLayoutAndPadding) {
  OwnedPacket p;
  ASSERT_EQ(InitPacket(p.addr(), 0, kNasCmdAnnounce), QV_OK);
  ASSERT_EQ(AddString(p.addr(), 5, 3, "abcde"), QV_OK);  // 6 bytes, padded to 8
  ASSERT_EQ(AddAddress(p.addr(), 2, 1, quorvix::test::Ipv4Word("192.168.1.2")), QV_OK);
  ASSERT_EQ(AddInteger(p.addr(), 9, 0, 0x01020304), QV_OK);
  const uint8_t bin[3] = {0xAA, 0xBB, 0xCC};
  ASSERT_EQ(AddBinary(p.addr(), 1, 0, bin, 3), QV_OK);
  // The records take 12 + 8 + 8 + 8 = 36 bytes, so the length is 72 and the marker is 512 - 72 =
  // 440.
  const std::vector<uint8_t> expected = {
      4, 5, 3, 6, 'a',  'b',  'c',  'd',  'e', 0, 0, 0,  // String
      2, 2, 1, 4, 0x02, 0x01, 0xA8, 0xC0,                // 192.168.1.2 with its octets reversed
      1, 9, 0, 4, 1,    2,    3,    4,                   // Integer, big-endian
      8, 1, 0, 3, 0xAA, 0xBB, 0xCC, 0,                   // Binary
  };
  EXPECT_EQ(p.length(), 36 + int(expected.size()));
  EXPECT_EQ(Bytes(p.get() + 36, int(expected.size())), expected);
  EXPECT_EQ(Marker(p.get()), 512 - p.length());
}

TEST(AddAttribute, RefusesBadValues) {
  OwnedPacket p;
  ASSERT_EQ(InitPacket(p.addr(), 0, kNasCmdAnnounce), QV_OK);
  const std::string s251(251, 'x');
  const std::string s252(252, 'x');
  EXPECT_EQ(AddString(p.addr(), 6, 0, s251.c_str()), QV_OK);  // 252 bytes with the NUL
  const int nAfter = p.length();
  EXPECT_EQ(nAfter, 36 + 256);
  uint8_t* v = nullptr;
  const uint8_t data[4] = {};
  struct Case {
    const char* what;
    int rc;
  };
  // Every call runs in order while the vector is built. Values cap at 252 bytes, so a record is at
  // most 256. Also refused: Binary lengths with bit 15 set, a 3-byte Integer, an 8-byte Address,
  // ids above 255 and negative indices.
  const std::vector<Case> cases = {
      {"253-byte string", AddString(p.addr(), 6, 0, s252.c_str())},
      {"null string", AddString(p.addr(), 6, 0, nullptr)},
      {"null binary", AddBinary(p.addr(), 1, 0, nullptr, 0)},
      {"binary length bit 15", AddBinary(p.addr(), 1, 0, data, 0x8000)},
      {"binary 253", AddAttribute(p.addr(), kAttrBinary, 1, 0, 253, &v)},
      {"integer of 3 bytes", AddAttribute(p.addr(), kAttrInteger, 1, 0, 3, &v)},
      {"address of 8 bytes", AddAttribute(p.addr(), kAttrAddress, 1, 0, 8, &v)},
      {"id 256", AddInteger(p.addr(), 256, 0, 1)},
      {"index -1", AddInteger(p.addr(), 1, -1, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, QV_EINVAL) << c.what;
  EXPECT_EQ(p.length(), nAfter);
}

// An owned buffer grows 512 -> 1024 -> 2048; the record that no longer fits is refused and
// the packet stays byte for byte as it was.
TEST(AddAttribute, GrowsOwnedBufferThenRefusesWithoutChange) {
  OwnedPacket p;
  ASSERT_EQ(InitPacket(p.addr(), 0, kNasCmdAnnounce), QV_OK);
  const std::string text(251, 'y');  // 256-byte records
  std::vector<int> capacities;
  int rc;
  while ((rc = AddString(p.addr(), 6, 0, text.c_str())) == QV_OK)
    capacities.push_back(p.length() + Marker(p.get()));
  EXPECT_EQ(rc, QV_ENOSPC);
  EXPECT_EQ(capacities.front(), 512);
  EXPECT_EQ(capacities.back(), 2048);
  EXPECT_NE(std::find(capacities.begin(), capacities.end(), 1024), capacities.end());
  // 36 + 7 * 256 = 1828; the next record would leave no room for the marker.
  EXPECT_EQ(p.length(), 1828);

  // Two extra bytes take in the marker.
  const std::vector<uint8_t> before = Bytes(p.get(), p.length() + 2);
  // 220 bytes are free: a 216-byte record leaves room for the marker, a 220-byte one not.
  EXPECT_EQ(AddBinary(p.addr(), 1, 0, text.data(), 213), QV_ENOSPC);
  // 213 bytes pad to 216, making a 220-byte record. 212 bytes make a 216-byte record, ending at
  // 2044 with 4 bytes left.
  EXPECT_EQ(Bytes(p.get(), int(before.size())), before);
  EXPECT_EQ(AddBinary(p.addr(), 1, 0, text.data(), 212), QV_OK);
  EXPECT_EQ(p.length(), 2044);
}

TEST(AddAttribute, CallersBufferDoesNotGrow) {
  alignas(4) uint8_t buf[44];
  uint8_t* p = buf;
  ASSERT_EQ(InitPacket(&p, sizeof buf, kNasCmdAnnounce), QV_OK);  // 8 bytes free
  EXPECT_EQ(AddInteger(&p, 1, 0, 1), QV_ENOSPC);                  // no room left for the marker
  EXPECT_EQ(p, buf);
  EXPECT_EQ(PacketLength(buf), 36);
}

TEST(AddAttribute, UnscramblesFirst) {
  OwnedPacket p;
  ASSERT_EQ(InitPacket(p.addr(), 0, kNasCmdAnnounce), QV_OK);
  ASSERT_EQ(AddString(p.addr(), 1, 0, "model"), QV_OK);
  const std::vector<uint8_t> plain = Bytes(p.get() + 36, p.length() - 36);
  ASSERT_EQ(ScramblePacket(p.get()), QV_OK);
  ASSERT_EQ(SealPacket(p.get()), QV_OK);
  // The append works on the scrambled, sealed packet. Mode returns to plain, and the first
  // record's bytes are as they were before scrambling.
  ASSERT_EQ(AddInteger(p.addr(), 10, 0, 4096), QV_OK);
  EXPECT_EQ(p.get()[kPktOffMode], kPktModePlain);
  EXPECT_EQ(Bytes(p.get() + 36, int(plain.size())), plain);
}

}  // namespace
