// SPDX-License-Identifier: GPL-3.0-or-later
// The discovery packet buffer: a 36-byte header followed by type-length-value attributes.
//
// A packet lives in a buffer of at most 2048 bytes. Right after the `length` used bytes the
// buffer keeps a 16-bit free-space marker (host order): the unused bytes from the end of the
// packet to the end of the buffer. The marker is never sent. A buffer the routines allocated
// themselves carries the owned flag (header byte 13, bit 0) and grows 512 -> 1024 -> 2048.
// Routines that may move the buffer take the address of the packet pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/errors.h"

namespace quorvix {
inline namespace protocol {

inline constexpr int kPacketHeaderSize = 36;
inline constexpr int kPacketMaxSize = 2048;
inline constexpr int kPacketMaxValue = 252;  // bytes of one attribute value
inline constexpr char kPacketMagic[8] = {'@', 'Q', 'u', 'o', 'r', 'V', 'i', 'x'};

// Header offsets; multi-byte fields are big-endian.
enum : int {
  kPktOffMagic = 0,
  kPktOffLength = 8,
  kPktOffHeaderLength = 10,
  kPktOffMode = 11,
  kPktOffCommand = 12,
  kPktOffFlags = 13,
  kPktOffSequence = 14,
  kPktOffChecksum = 15,
  kPktOffSeed = 16,
  kPktOffKey = 20,
};

enum : uint8_t { kPktModePlain = 1, kPktModeScrambled = 2 };
enum : uint8_t { kPktFlagOwned = 0x01 };
enum : uint8_t { kAttrInteger = 1, kAttrAddress = 2, kAttrString = 4, kAttrBinary = 8 };

#pragma pack(push, 1)
struct T_PACKET_HEADER {
  char szMagic[8];  // no terminating NUL
  uint8_t byLength[2];
  uint8_t byHeaderLength;
  uint8_t byMode;
  uint8_t byCommand;
  uint8_t byFlags;
  uint8_t bySequence;
  uint8_t byChecksum;
  uint8_t bySeed[4];
  uint8_t byKey[16];
};
#pragma pack(pop)
static_assert(sizeof(T_PACKET_HEADER) == kPacketHeaderSize);
static_assert(offsetof(T_PACKET_HEADER, byLength) == kPktOffLength);
static_assert(offsetof(T_PACKET_HEADER, byHeaderLength) == kPktOffHeaderLength);
static_assert(offsetof(T_PACKET_HEADER, byMode) == kPktOffMode);
static_assert(offsetof(T_PACKET_HEADER, byCommand) == kPktOffCommand);
static_assert(offsetof(T_PACKET_HEADER, byFlags) == kPktOffFlags);
static_assert(offsetof(T_PACKET_HEADER, bySequence) == kPktOffSequence);
static_assert(offsetof(T_PACKET_HEADER, byChecksum) == kPktOffChecksum);
static_assert(offsetof(T_PACKET_HEADER, bySeed) == kPktOffSeed);
static_assert(offsetof(T_PACKET_HEADER, byKey) == kPktOffKey);

// Makes an empty packet (header only, plain, the given command 0..5). With *ppPacket null a
// buffer of 512 bytes, doubled until it holds nBufSize, is allocated and owned; otherwise the
// caller's buffer of nBufSize bytes (0..2048, rounded down to a multiple of 4) is used.
int InitPacket(uint8_t** ppPacket, int nBufSize, int nCommand);

// Frees an owned buffer and nulls the pointer; a null pointer is accepted, a buffer that is
// not owned is refused (QV_ENOMEM) and left alone.
int FreePacket(uint8_t** ppPacket);

// Validates a header: magic, mode, command, a length of 36..2048 and, when scrambled, the
// checksum over `length` bytes (which the caller's buffer must hold). Stores the length.
int CheckPacket(const uint8_t* pPacket, int* pnLength);

// CheckPacket for bytes that arrived from outside: also refuses fewer than 36 bytes and a
// length field that claims more bytes than nBytes, before reading beyond the header.
int CheckDatagram(const uint8_t* pData, size_t nBytes, int* pnLength);

// Appends an empty attribute record (value and padding zeroed) and stores where its value
// goes. A scrambled packet is unscrambled first. A failed append leaves the packet as it was.
int AddAttribute(uint8_t** ppPacket, int nKind, int nId, int nIndex, int nLength, uint8_t** ppValue);

int AddInteger(uint8_t** ppPacket, int nId, int nIndex, uint32_t dwValue);
// dwAddr is an IPv4 address word in network byte order; it travels with its octets reversed.
int AddAddress(uint8_t** ppPacket, int nId, int nIndex, uint32_t dwAddr);
// The text and its NUL; at most 251 characters.
int AddString(uint8_t** ppPacket, int nId, int nIndex, const char* pszText);
int AddBinary(uint8_t** ppPacket, int nId, int nIndex, const void* pData, int nLength);

// The header's length field (no validation).
int PacketLength(const uint8_t* pPacket);

// Stores the checksum (header byte 15) so that the XOR of all `length` bytes is 0, as the
// sender does right after scrambling. Returns QV_EINVAL for a null or impossible packet.
int SealPacket(uint8_t* pPacket);

// Big-endian helpers shared by the codec and the scrambler.
inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline uint16_t LoadBe16(const uint8_t* p) {
  return uint16_t(p[0] << 8 | p[1]);
}
inline void StoreBe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// Owner of a packet buffer for C++ callers: frees an owned buffer on scope exit.
class OwnedPacket {
 public:
  OwnedPacket() = default;
  OwnedPacket(const OwnedPacket&) = delete;
  OwnedPacket& operator=(const OwnedPacket&) = delete;
  ~OwnedPacket() { FreePacket(&m_pPacket); }
  uint8_t** addr() { return &m_pPacket; }
  uint8_t* get() const { return m_pPacket; }
  int length() const { return m_pPacket ? PacketLength(m_pPacket) : 0; }

 private:
  uint8_t* m_pPacket = nullptr;
};

}  // namespace protocol
}  // namespace quorvix
