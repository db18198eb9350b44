// SPDX-License-Identifier: GPL-3.0-or-later
// The Wake-on-LAN magic packet and the MAC texts it is made from.
#include "protocol/magicpacket.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/errors.h"

using namespace quorvix;  // the protocol library

namespace {

TEST(MagicPacket, LayoutAndSeparators) {
  MagicPacket hyphen{}, colon{}, other{};
  ASSERT_EQ(BuildMagicPacket("00-11-22-aa-BB-fF", &hyphen), QV_OK);
  ASSERT_EQ(BuildMagicPacket("00:11:22:AA:bb:ff", &colon), QV_OK);
  // Digits are read case-insensitively and any single character may separate the pairs. Text after
  // the sixth pair is ignored, so all three texts give the same packet.
  ASSERT_EQ(BuildMagicPacket("00.11 22_AA/bb+ff and more", &other), QV_OK);  // any separator
  EXPECT_EQ(hyphen, colon);
  EXPECT_EQ(hyphen, other);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hyphen[size_t(i)], 0xFF);
  const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xFF};
  // The packet is six 0xFF bytes, then sixteen copies of the address. Copy r starts at byte 6 +
  // 6r, so the last copy ends at byte 101.
  for (int r = 0; r < 16; ++r)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(hyphen[size_t(6 + 6 * r + i)], mac[i]);
}

TEST(MagicPacket, RefusesBadText) {
  MagicPacket out{};
  // Refused: an empty text, a short last pair, a non-hex digit, an x inside a pair, and twelve
  // digits with no separators.
  for (const char* bad : {"", "00:11:22:33:44:5", "00:11:22:33:44:5G", "0x:11:22:33:44:55", "001122334455"})
    EXPECT_EQ(BuildMagicPacket(bad, &out), QV_EINVAL) << bad;
  EXPECT_EQ(BuildMagicPacket(nullptr, &out), QV_EINVAL);
}

}  // namespace
