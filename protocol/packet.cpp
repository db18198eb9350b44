// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/packet.h"

#include <cstdlib>
#include <cstring>

#include "protocol/scramble.h"

namespace quorvix {
// Builds and validates discovery packets in place. InitPacket writes the header and puts the
// free-space marker right after it. AddAttribute and its typed wrappers append records aligned to
// 4 bytes, move the marker to the new end and double an owned buffer with realloc when the record
// does not fit. CheckPacket and CheckDatagram validate stored or received bytes, SealPacket sets
// the XOR checksum, and FreePacket releases owned buffers. The header length plus the marker
// always gives the buffer's capacity.
inline namespace protocol {

namespace {

// The starting size of an owned buffer. InitPacket doubles it until it holds the requested size.
constexpr int kOwnedFirstSize = 512;

// Uses memcpy because the marker sits at the packet's end and may be unaligned. It is kept in host
// order.
uint16_t LoadMarker(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void StoreMarker(uint8_t* p, int v) {
  const uint16_t u = uint16_t(v);
  std::memcpy(p, &u, sizeof u);
}

bool ValidByte(int v) {
  return v >= 0 && v <= 0xFF;
}

}  // namespace

int PacketLength(const uint8_t* pPacket) {
  return LoadBe16(pPacket + kPktOffLength);
}

int InitPacket(uint8_t** ppPacket, int nBufSize, int nCommand) {
  if (ppPacket == nullptr || nBufSize < 0 || nBufSize > kPacketMaxSize || nCommand < 0 || nCommand > 5) {
    return QV_EINVAL;
  }
  uint8_t* p = *ppPacket;
  int nCapacity;
  uint8_t byFlags = 0;
  if (p == nullptr) {
    nCapacity = kOwnedFirstSize;
    while (nCapacity < nBufSize) nCapacity *= 2;
    p = static_cast<uint8_t*>(std::malloc(size_t(nCapacity)));
    if (p == nullptr) return QV_ENOMEM;
    byFlags = kPktFlagOwned;
  } else {
    // Example: 1023 becomes 1020. The capacity must go beyond the 36-byte header so that the
    // marker has room.
    nCapacity = (nBufSize & 0x7FFF) & ~3;
    if (nCapacity <= kPacketHeaderSize) return QV_EBUFSMALL;
  }
  std::memset(p, 0, kPacketHeaderSize);
  std::memcpy(p + kPktOffMagic, kPacketMagic, sizeof kPacketMagic);
  StoreBe16(p + kPktOffLength, kPacketHeaderSize);
  p[kPktOffHeaderLength] = kPacketHeaderSize;
  p[kPktOffMode] = kPktModePlain;
  p[kPktOffCommand] = uint8_t(nCommand);
  p[kPktOffFlags] = byFlags;
  // The free bytes after the header. For example, a 512-byte buffer stores 476.
  StoreMarker(p + kPacketHeaderSize, nCapacity - kPacketHeaderSize);
  *ppPacket = p;
  return QV_OK;
}

int FreePacket(uint8_t** ppPacket) {
  if (ppPacket == nullptr) return QV_EINVAL;
  if (*ppPacket == nullptr) return QV_OK;
  // A buffer the caller supplied is refused with QV_ENOMEM, and the pointer keeps its value.
  if (((*ppPacket)[kPktOffFlags] & kPktFlagOwned) == 0) return QV_ENOMEM;
  std::free(*ppPacket);
  *ppPacket = nullptr;
  return QV_OK;
}

int CheckPacket(const uint8_t* pPacket, int* pnLength) {
  if (pPacket == nullptr) return QV_EINVAL;
  if (std::memcmp(pPacket + kPktOffMagic, kPacketMagic, sizeof kPacketMagic) != 0) return QV_EBADMAGIC;
  const uint8_t byMode = pPacket[kPktOffMode];
  if (byMode != kPktModePlain && byMode != kPktModeScrambled) return QV_EBADMODE;
  if (pPacket[kPktOffCommand] > 5) return QV_EBADCOMMAND;
  const int nLength = PacketLength(pPacket);
  // Below a header or above the largest buffer no packet can exist, and the checksum below
  // would read past the end of any buffer that holds one.
  if (nLength < kPacketHeaderSize || nLength > kPacketMaxSize) return QV_EBADPACKET;
  // Only scrambled packets are checked against the checksum. A plain packet passes with any
  // checksum byte.
  if (byMode == kPktModeScrambled) {
    uint8_t x = 0;
    for (int i = 0; i < nLength; ++i) x ^= pPacket[i];
    if (x != 0) return QV_EBADPACKET;
  }
  if (pnLength) *pnLength = nLength;
  return QV_OK;
}

int CheckDatagram(const uint8_t* pData, size_t nBytes, int* pnLength) {
  if (pData == nullptr) return QV_EINVAL;
  // Both size checks run before CheckPacket, which reads `length` bytes and so needs them to be
  // present in the datagram.
  if (nBytes < size_t(kPacketHeaderSize)) return QV_EBADPACKET;
  if (size_t(PacketLength(pData)) > nBytes) return QV_EBADPACKET;
  return CheckPacket(pData, pnLength);
}

int SealPacket(uint8_t* pPacket) {
  if (pPacket == nullptr) return QV_EINVAL;
  const int nLength = PacketLength(pPacket);
  if (nLength < kPacketHeaderSize || nLength > kPacketMaxSize) return QV_EINVAL;
  // The checksum byte is zeroed first so that its old value does not enter the XOR.
  pPacket[kPktOffChecksum] = 0;
  uint8_t x = 0;
  for (int i = 0; i < nLength; ++i) x ^= pPacket[i];
  pPacket[kPktOffChecksum] = x;
  return QV_OK;
}

int AddAttribute(uint8_t** ppPacket, int nKind, int nId, int nIndex, int nLength, uint8_t** ppValue) {
  if (ppPacket == nullptr || *ppPacket == nullptr || ppValue == nullptr) return QV_EINVAL;
  if (!ValidByte(nKind) || !ValidByte(nId) || !ValidByte(nIndex)) return QV_EINVAL;
  if (nLength < 0 || nLength > kPacketMaxValue) return QV_EINVAL;
  // Integer and address values are always exactly 4 bytes long.
  if ((nKind == kAttrInteger || nKind == kAttrAddress) && nLength != 4) return QV_EINVAL;

  uint8_t* p = *ppPacket;
  // Records can only be appended in plain form. A scrambled packet is unscrambled here and stays
  // plain, so it must be scrambled again after the appends.
  int rc = p[kPktOffMode] == kPktModeScrambled ? UnscramblePacket(p) : CheckPacket(p, nullptr);
  if (rc < 0) return rc;

  const int L = PacketLength(p);
  // F is the number of free bytes after the packet, so L + F is the buffer's capacity.
  int F = LoadMarker(p + L);
  // A buffer never exceeds 2048 bytes; a marker saying otherwise is not ours to trust.
  if (L + F > kPacketMaxSize) return QV_EINVAL;
  // A record is a 4-byte head plus the value rounded up to 4. Example: a 5-character string has
  // nLength 6, so R = 4 + 8 = 12.
  const int R = 4 + ((nLength + 3) & ~3);
  // The record must leave more than the marker's 2 bytes free. Example: with F = 476 and R = 12 it
  // fits, and the new marker is 464.
  if (R >= F - 2) {
    if ((p[kPktOffFlags] & kPktFlagOwned) == 0) return QV_ENOSPC;
    // Doubling makes 512 into 1024 and 1024 into 2048. A 2048-byte buffer cannot grow.
    const int nNewCapacity = 2 * (L + F);
    if (nNewCapacity > kPacketMaxSize) return QV_ENOSPC;
    auto* q = static_cast<uint8_t*>(std::realloc(p, size_t(nNewCapacity)));
    if (q == nullptr) return QV_ENOMEM;
    p = q;
    *ppPacket = p;
    // The new free space is 2(L + F) - L.
    F = L + 2 * F;
    // A large record may still not fit after one doubling.
    if (R >= F - 2) return QV_ENOSPC;
  }
  // The length changes only after every check has passed, so a refused append leaves the record
  // area untouched.
  StoreBe16(p + kPktOffLength, uint16_t(L + R));
  uint8_t* rec = p + L;
  rec[0] = uint8_t(nKind);
  rec[1] = uint8_t(nId);
  rec[2] = uint8_t(nIndex);
  rec[3] = uint8_t(nLength);
  // Zeroing the value and its padding gives AddString its terminating NUL.
  std::memset(rec + 4, 0, size_t(R - 4));
  StoreMarker(p + L + R, F - R);
  *ppValue = rec + 4;
  return QV_OK;
}

int AddInteger(uint8_t** ppPacket, int nId, int nIndex, uint32_t dwValue) {
  uint8_t* v = nullptr;
  const int rc = AddAttribute(ppPacket, kAttrInteger, nId, nIndex, 4, &v);
  if (rc < 0) return rc;
  StoreBe32(v, dwValue);
  return QV_OK;
}

int AddAddress(uint8_t** ppPacket, int nId, int nIndex, uint32_t dwAddr) {
  uint8_t* v = nullptr;
  const int rc = AddAttribute(ppPacket, kAttrAddress, nId, nIndex, 4, &v);
  if (rc < 0) return rc;
  // The word's bytes as they lie in memory (network order), reversed on the wire.
  uint8_t b[4];
  std::memcpy(b, &dwAddr, 4);
  v[0] = b[3];
  v[1] = b[2];
  v[2] = b[1];
  v[3] = b[0];
  return QV_OK;
}

int AddString(uint8_t** ppPacket, int nId, int nIndex, const char* pszText) {
  if (pszText == nullptr) return QV_EINVAL;
  // strnlen: a text longer than a value can hold is refused without walking all of it.
  const size_t n = strnlen(pszText, kPacketMaxValue);
  // 251 characters plus the NUL make 252, the largest value, so a result of 252 from strnlen means
  // the text is too long.
  if (n >= size_t(kPacketMaxValue)) return QV_EINVAL;
  uint8_t* v = nullptr;
  const int rc = AddAttribute(ppPacket, kAttrString, nId, nIndex, int(n + 1), &v);
  if (rc < 0) return rc;
  std::memcpy(v, pszText, n);  // the NUL is already there
  return QV_OK;
}

int AddBinary(uint8_t** ppPacket, int nId, int nIndex, const void* pData, int nLength) {
  // Lengths with bit 15 set are refused here. AddAttribute then caps the length at 252.
  if (pData == nullptr || nLength < 0 || (nLength & 0x8000) != 0) return QV_EINVAL;
  uint8_t* v = nullptr;
  const int rc = AddAttribute(ppPacket, kAttrBinary, nId, nIndex, nLength, &v);
  if (rc < 0) return rc;
  std::memcpy(v, pData, size_t(nLength));
  return QV_OK;
}

}  // namespace protocol
}  // namespace quorvix
