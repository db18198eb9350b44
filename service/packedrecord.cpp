// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/packedrecord.h"

#include <algorithm>
#include <cstring>

#include "protocol/textfield.h"

namespace quorvix::service {
namespace {

// Web state and host id are always kept; the packet up to its last nonzero byte.
constexpr std::size_t kFixedBytes = offsetof(ipc::T_NAS_DATA_PART, byPacket);

}  // namespace

// Keeps the fixed fields and the packet up to its last nonzero byte; a packet whose last nonzero
// byte is at index 99 gives nPacket 100 and m_nBytes kFixedBytes + 100, and an all-zero packet
// keeps the fixed fields alone.
CPackedRecord::CPackedRecord(const ipc::T_NAS_DATA_PART& part) {
  std::size_t nPacket = sizeof part.byPacket;
  while (nPacket > 0 && part.byPacket[nPacket - 1] == 0) --nPacket;
  m_nBytes = kFixedBytes + nPacket;
  m_bytes = std::make_unique_for_overwrite<std::uint8_t[]>(m_nBytes);
  std::memcpy(m_bytes.get(), &part, m_nBytes);
}

CPackedRecord::CPackedRecord(const std::uint32_t (&dwWebState)[ipc::kNetifSlots], std::string_view hostId,
                             const std::uint8_t* pPacket, std::size_t nPacket) {
  // Clamped first, so neither the trimming loop nor the copy reads past the packet field's size.
  nPacket = std::min(nPacket, ipc::kPacketSize);
  while (nPacket > 0 && pPacket[nPacket - 1] == 0) --nPacket;
  m_nBytes = kFixedBytes + nPacket;
  m_bytes = std::make_unique_for_overwrite<std::uint8_t[]>(m_nBytes);
  std::memcpy(m_bytes.get() + offsetof(ipc::T_NAS_DATA_PART, dwWebState), dwWebState,
              sizeof(ipc::T_NAS_DATA_PART::dwWebState));
  // The host id goes through CopyTextField, which cuts it to kHostIdSize, instead of a raw copy.
  char* pszHost = reinterpret_cast<char*>(m_bytes.get()) + offsetof(ipc::T_NAS_DATA_PART, szHostId);
  CopyTextField(pszHost, ipc::kHostIdSize, hostId);
  if (nPacket > 0) std::memcpy(m_bytes.get() + kFixedBytes, pPacket, nPacket);
}

void CPackedRecord::Unpack(ipc::T_NAS_DATA_PART& out) const {
  auto* p = reinterpret_cast<std::uint8_t*>(&out);
  if (m_nBytes > 0) std::memcpy(p, m_bytes.get(), m_nBytes);
  // The bytes that were cut are written back as zero, so a record unpacks byte for byte as it was
  // packed; an empty record unpacks to an all-zero part.
  std::memset(p + m_nBytes, 0, sizeof out - m_nBytes);
}

void CPackedRecord::Unpack(T_NAS_DATA& out) const {
  Unpack(*reinterpret_cast<ipc::T_NAS_DATA_PART*>(&out));
}

std::string_view CPackedRecord::HostId() const {
  // A record without data has no host id field to read.
  if (m_nBytes == 0) return {};
  return ReadTextField(
      reinterpret_cast<const char*>(m_bytes.get()) + offsetof(ipc::T_NAS_DATA_PART, szHostId),
      ipc::kHostIdSize);
}

}  // namespace quorvix::service
