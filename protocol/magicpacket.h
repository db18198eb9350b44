// SPDX-License-Identifier: GPL-3.0-or-later
// The Wake-on-LAN magic packet: six 0xFF bytes, then the MAC address sixteen times.
#pragma once

#include <array>
#include <cstdint>

namespace quorvix {
inline namespace protocol {

inline constexpr int kMagicPacketSize = 102;
using MagicPacket = std::array<uint8_t, kMagicPacketSize>;

// Reads a MAC text as six two-digit hexadecimal numbers at positions 0, 3, 6, 9, 12 and 15,
// whatever the separators between them ("00-11-22-33-44-55" and "00:11:22:33:44:55" are the
// same). Returns QV_EINVAL for a null or short text or a character that is not a hex digit.
int ParseMacText(const char* pszMac, uint8_t byMac[6]);

// Builds the magic packet for a MAC text; QV_EINVAL as ParseMacText.
int BuildMagicPacket(const char* pszMac, MagicPacket* pOut);

}  // namespace protocol
}  // namespace quorvix
