// SPDX-License-Identifier: GPL-3.0-or-later
// Building a discovery packet from a T_NAS_INFO and parsing one back. The build order, the
// attribute table and the flags-word packing are the wire format every peer relies on.
#pragma once

#include <cstdint>

#include "protocol/nasinfo.h"
#include "protocol/packet.h"

namespace quorvix {
inline namespace protocol {

// Makes a complete plain packet from pInfo. The programs pass a null *ppPacket and 512, so the
// buffer is owned and grows as needed. On failure the buffer, with what was appended so far,
// still belongs to the caller.
int BuildPacket(uint8_t** ppPacket, int nBufSize, const T_NAS_INFO* pInfo);

// Fills pInfo from a plain packet (validated with CheckPacket first, so at most `length`
// bytes, never more than 2048, are read) and returns the number of attribute records walked.
// Records of the wrong size, unknown ids, indexes out of range and texts longer than their
// field are skipped.
int ParsePacket(T_NAS_INFO* pInfo, const uint8_t* pPacket);

// The interface flags word travels packed: wire bits 0-11 = flag bits 0-11, wire bits 12-27 =
// flag bits 14-29, wire bits 28-29 = flag bits 12-13. Flag bits 30-31 are not transmitted.
uint32_t PackNetifFlags(uint32_t dwFlags);
uint32_t UnpackNetifFlags(uint32_t dwWire);

// Attribute ids of the table.
enum : uint8_t {
  NAS_INT_COUNTS = 1,   // byReserved | disks << 8 | netifs << 16 | link aggregation << 24
  NAS_INT_WEBPORT = 2,  // port (24 bits) | https << 24
  NAS_INT_UPDATEMASK = 3,
  NAS_INT_RESULT = 4,
  NAS_INT_NETIF_FLAGS = 5,  // index 0..6
  NAS_INT_DISK_SIZE = 6,    // index 0..15
  NAS_INT_FORMATS = 7,
  NAS_INT_TIMEMODE = 8,
  NAS_INT_POWER = 9,
  NAS_INT_MEMORY = 10,
  NAS_INT_INITIALIZED = 11,
  NAS_INT_RAID = 12,
  NAS_INT_SELDISK = 13,    // index 0..15
  NAS_INT_DISK_SLOT = 14,  // index 0..15: slot | health << 8
  NAS_INT_SLEEP = 23,
};
enum : uint8_t {
  NAS_ADDR_DNS = 1,  // index 0..1
  NAS_ADDR_IP = 2,   // Address 2..6: per interface, index 0..6
  NAS_ADDR_NETMASK = 3,
  NAS_ADDR_GATEWAY = 4,
  NAS_ADDR_CURIP = 5,
  NAS_ADDR_5 = 6,
};
enum : uint8_t {
  NAS_STR_MODEL = 1,
  NAS_STR_HOSTID = 2,
  NAS_STR_TEXT3 = 3,
  NAS_STR_FWVERSION = 4,
  NAS_STR_SERVERNAME = 5,
  NAS_STR_TEXT6 = 6,
  NAS_STR_DATETIME = 7,
  NAS_STR_TIMEZONE = 8,
  NAS_STR_USER = 9,
  NAS_STR_PASSWORD = 10,
  NAS_STR_NEWPASSWORD = 11,
  NAS_STR_NTPSERVER = 12,
  NAS_STR_NETIF_TEXT13 = 13,  // index 0..6
  NAS_STR_NETIF_NAME = 14,    // index 0..6
  NAS_STR_NETIF_MAC = 15,     // index 0..6
  NAS_STR_GWNETIF = 16,
  NAS_STR_DISK_MODEL = 17,  // index 0..15
  NAS_STR_CPU = 18,
  NAS_STR_UPTIME = 19,
  NAS_STR_CLIENTIP = 20,
  NAS_STR_GATEWAY = 21,
  NAS_STR_SERIAL = 22,
};

}  // namespace protocol
}  // namespace quorvix
