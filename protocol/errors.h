// SPDX-License-Identifier: GPL-3.0-or-later
// Error numbers of the discovery protocol library. Every routine returns 0 (or a positive
// count) on success and one of these negative numbers on failure; the values are shared
// with the rest of the system and must not change.
#pragma once

namespace quorvix {
inline namespace protocol {

inline constexpr int QV_OK = 0;
inline constexpr int QV_EINVAL = -22;        // bad argument, size, command or record length
inline constexpr int QV_ENOMEM = -12;        // allocation failed; also freeing a buffer we do not own
inline constexpr int QV_ENOSPC = -28;        // the attribute does not fit the buffer
inline constexpr int QV_ETOOLONG = -27;      // a value is longer than the field it should go into
inline constexpr int QV_EBUFSMALL = -132;    // the caller's buffer holds no more than a header
inline constexpr int QV_EBADMAGIC = -160;    // the packet does not start with the magic
inline constexpr int QV_EBADCOMMAND = -161;  // command above 5
inline constexpr int QV_EBADMODE = -162;     // mode neither plain nor scrambled
inline constexpr int QV_EBADPACKET = -163;   // bad checksum of a scrambled packet, or impossible length

// A short English text for an error number, for logs and tools ("wrong magic", ...).
const char* ProtocolErrorText(int nError);

}  // namespace protocol
}  // namespace quorvix
