// SPDX-License-Identifier: GPL-3.0-or-later
// Packets as hexadecimal text, the form qvpacket reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvix::qvpacket {

// Lower-case hex without separators.
std::string ToHex(const uint8_t* p, size_t n);

// Reads hex digits, ignoring white space. False with a reason for an odd digit count, a
// character that is not a hex digit, or more than nMax bytes.
bool FromHex(std::string_view text, size_t nMax, std::vector<uint8_t>* pOut, std::string* pWhy);

}  // namespace quorvix::qvpacket
