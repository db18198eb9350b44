// SPDX-License-Identifier: GPL-3.0-or-later
// T_NAS_DATA: the service's record of one server. Its first 2096 bytes are exactly what a
// console receives in a notification (ipc::T_NAS_DATA_PART); the parsed info behind them
// stays in the service.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ipc/records.h"
#include "protocol/nasinfo.h"

namespace quorvix::service {

#pragma pack(push, 1)
struct T_NAS_DATA {
  std::uint32_t dwWebState[ipc::kNetifSlots];  // ipc::kWeb* per interface position 0..6
  char szHostId[ipc::kHostIdSize];             // the table key
  std::uint8_t byPacket[ipc::kPacketSize];     // the plain packet as received, zero beyond its length
  T_NAS_INFO tInfo;                            // parse of the packet when the record was made
};
#pragma pack(pop)

static_assert(sizeof(T_NAS_DATA) == 4144);
static_assert(offsetof(T_NAS_DATA, dwWebState) == 0);
static_assert(offsetof(T_NAS_DATA, szHostId) == 28);
static_assert(offsetof(T_NAS_DATA, byPacket) == 48);
static_assert(offsetof(T_NAS_DATA, tInfo) == 2096);
static_assert(offsetof(T_NAS_DATA, tInfo) == sizeof(ipc::T_NAS_DATA_PART));

// Bytes of a record that consoles receive and that a refresh replaces.
inline constexpr std::size_t kNasDataSharedBytes = sizeof(ipc::T_NAS_DATA_PART);
// Bytes of the stored packet compared to tell a changed announcement from a repeated one:
// the header and the start of the first attribute, sequence number included.
inline constexpr std::size_t kNasCompareBytes = 52;

// The shared part of a record, as a notification carries it.
inline const ipc::T_NAS_DATA_PART* SharedPart(const T_NAS_DATA& data) {
  return reinterpret_cast<const ipc::T_NAS_DATA_PART*>(&data);
}

}  // namespace quorvix::service
