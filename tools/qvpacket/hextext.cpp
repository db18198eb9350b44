// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/qvpacket/hextext.h"

namespace quorvix::qvpacket {

namespace {

// Returns -1 for anything but a hex digit, in either letter case.
int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ToHex(const uint8_t* p, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // The high nibble is written first: 0xA5 becomes "a5".
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

// White space may fall anywhere, even inside a byte: "a 5" gives 0xA5. hi holds a pending high
// digit, or -1 when none is pending. Error positions count from 1 and include white space. Exactly
// nMax bytes pass, the next byte fails, and text that is empty or only white space fails too.
bool FromHex(std::string_view text, size_t nMax, std::vector<uint8_t>* pOut, std::string* pWhy) {
  pOut->clear();
  int hi = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const int d = Digit(c);
    if (d < 0) {
      *pWhy = "bad hex: character " + std::to_string(i + 1) + " is not a hexadecimal digit";
      return false;
    }
    if (hi < 0) {
      hi = d;
      continue;
    }
    if (pOut->size() == nMax) {
      *pWhy = "bad hex: more than " + std::to_string(nMax) + " bytes";
      return false;
    }
    pOut->push_back(uint8_t(hi << 4 | d));
    hi = -1;
  }
  if (hi >= 0) {
    *pWhy = "bad hex: odd number of digits";
    return false;
  }
  if (pOut->empty()) {
    *pWhy = "bad hex: no bytes given";
    return false;
  }
  return true;
}

}  // namespace quorvix::qvpacket
