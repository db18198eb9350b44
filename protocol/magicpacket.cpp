// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/magicpacket.h"

#include <cstring>

#include "protocol/errors.h"

namespace quorvix {
inline namespace protocol {

namespace {

// Gives the digit's value, 0 to 15, for either letter case, or -1 so the caller can reject the
// text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int ParseMacText(const char* pszMac, uint8_t byMac[6]) {
  if (pszMac == nullptr || byMac == nullptr) return QV_EINVAL;
  // Bounding the scan at 17 proves that indexes 0 to 16 exist without reading past a shorter text;
  // a longer text is accepted and its rest ignored.
  if (strnlen(pszMac, 17) < 17) return QV_EINVAL;
  for (int i = 0; i < 6; ++i) {
    const int hi = HexDigit(pszMac[3 * i]);
    const int lo = HexDigit(pszMac[3 * i + 1]);
    if (hi < 0 || lo < 0) return QV_EINVAL;
    // "a0" gives 10 << 4 | 0 = 0xA0; on a bad digit the bytes before it have already been written.
    byMac[i] = uint8_t(hi << 4 | lo);
  }
  return QV_OK;
}

int BuildMagicPacket(const char* pszMac, MagicPacket* pOut) {
  if (pOut == nullptr) return QV_EINVAL;
  uint8_t mac[6];
  const int rc = ParseMacText(pszMac, mac);
  if (rc < 0) return rc;
  std::memset(pOut->data(), 0xFF, 6);
  // 6 + 16 × 6 = 102 bytes, exactly kMagicPacketSize; the MAC is parsed into a local first, so
  // pOut is untouched when the text is refused.
  for (int i = 0; i < 16; ++i) std::memcpy(pOut->data() + 6 + 6 * i, mac, 6);
  return QV_OK;
}

}  // namespace protocol
}  // namespace quorvix
