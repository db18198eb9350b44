// SPDX-License-Identifier: GPL-3.0-or-later
// CPackedRecord: a server's record as consoles receive it (web state, host id, packet), kept
// with the packet cut to the bytes that carry it. The 2048-byte packet field is zero beyond the
// packet, so a record that waits (for the event thread, a web probe or a console) costs what its
// packet is long instead of 2 KB or, with the parse behind it, 4 KB; a scan of a large fleet has
// thousands of them waiting at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ipc/records.h"
#include "service/nasdata.h"

namespace quorvix::service {

class CPackedRecord {
 public:
  CPackedRecord() = default;
  explicit CPackedRecord(const ipc::T_NAS_DATA_PART& part);
  explicit CPackedRecord(const T_NAS_DATA& data) : CPackedRecord(*SharedPart(data)) {}
  // From its pieces: the web states, the host id (cut to the field) and the packet's bytes (at
  // most the field's size).
  CPackedRecord(const std::uint32_t (&dwWebState)[ipc::kNetifSlots], std::string_view hostId,
                const std::uint8_t* pPacket, std::size_t nPacket);
  CPackedRecord(CPackedRecord&&) noexcept = default;
  CPackedRecord& operator=(CPackedRecord&&) noexcept = default;

  // Nothing stored (a record without server data).
  bool empty() const { return m_nBytes == 0; }
  // Bytes kept for the record.
  std::size_t size() const { return m_nBytes; }

  // The whole record again, byte for byte as it was packed.
  void Unpack(ipc::T_NAS_DATA_PART& out) const;
  // Into a T_NAS_DATA: its shared part; the parse behind it is left as it is.
  void Unpack(T_NAS_DATA& out) const;

  // The host id field as text (up to its NUL, never beyond the field).
  std::string_view HostId() const;

 private:
  std::unique_ptr<std::uint8_t[]> m_bytes;  // the part's first m_nBytes bytes; the rest is zero
  std::size_t m_nBytes = 0;
};

}  // namespace quorvix::service
