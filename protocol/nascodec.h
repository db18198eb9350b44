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
  kNasIntCounts = 1,   // byReserved | disks << 8 | netifs << 16 | link aggregation << 24
  kNasIntWebport = 2,  // port (24 bits) | https << 24
  kNasIntUpdatemask = 3,
  kNasIntResult = 4,
  kNasIntNetifFlags = 5,  // index 0..6
  kNasIntDiskSize = 6,    // index 0..15
  kNasIntFormats = 7,
  kNasIntTimemode = 8,
  kNasIntPower = 9,
  kNasIntMemory = 10,
  kNasIntInitialized = 11,
  kNasIntRaid = 12,
  kNasIntSeldisk = 13,   // index 0..15
  kNasIntDiskSlot = 14,  // index 0..15: slot | health << 8
  kNasIntSleep = 23,
};
enum : uint8_t {
  kNasAddrDns = 1,  // index 0..1
  kNasAddrIp = 2,   // Address 2..6: per interface, index 0..6
  kNasAddrNetmask = 3,
  kNasAddrGateway = 4,
  kNasAddrCurip = 5,
  kNasAddr5 = 6,
};
enum : uint8_t {
  kNasStrModel = 1,
  kNasStrHostid = 2,
  kNasStrText3 = 3,
  kNasStrFwversion = 4,
  kNasStrServername = 5,
  kNasStrText6 = 6,
  kNasStrDatetime = 7,
  kNasStrTimezone = 8,
  kNasStrUser = 9,
  kNasStrPassword = 10,
  kNasStrNewpassword = 11,
  kNasStrNtpserver = 12,
  kNasStrNetifText13 = 13,  // index 0..6
  kNasStrNetifName = 14,    // index 0..6
  kNasStrNetifMac = 15,     // index 0..6
  kNasStrGwnetif = 16,
  kNasStrDiskModel = 17,  // index 0..15
  kNasStrCpu = 18,
  kNasStrUptime = 19,
  kNasStrClientip = 20,
  kNasStrGateway = 21,
  kNasStrSerial = 22,
};

}  // namespace protocol
}  // namespace quorvix
