// SPDX-License-Identifier: GPL-3.0-or-later
// T_NAS_INFO: everything a server reports or is asked to change. Every discovery packet is
// built from one and parsed into one, and the records travel between the programs as they
// stand, so the layout is fixed to the byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvix {
inline namespace protocol {

// Header byte 12 of a packet.
enum : uint8_t {
  kNasCmdWakeup = 0,    // a program unblocking its own receive loop
  kNasCmdDiscover = 1,  // computer -> servers: please announce yourselves
  kNasCmdAnnounce = 2,  // server -> computers: full state
  kNasCmdRequest = 3,   // computer -> server: login check, change, initialisation, power
  kNasCmdAnswer = 4,    // answer or progress report to a request
  kNasCmdWithdraw = 5,  // the server is going away
};
inline constexpr int kNasCommandMax = 5;

// dwUpdateMask bits.
enum : uint32_t {
  kNasUpdLogin = 0x0001,  // alone: a login check
  kNasUpdName = 0x0002,
  kNasUpdTimezone = 0x0004,
  kNasUpdDatetime = 0x0008,
  kNasUpdPassword = 0x0020,
  kNasUpdNetif = 0x0080,  // always together with kNasUpdNetif2
  kNasUpdNetif2 = 0x0100,
  kNasUpdDns = 0x0200,
  kNasUpdFormats = 0x0400,
  kNasUpdTimemode = 0x0800,
  kNasUpdPower = 0x1000,
  kNasUpdInit = 0x2000,
  kNasUpdVolume = 0x4000,
};

inline constexpr int kNasMaxDisks = 16;
inline constexpr int kNasMaxNetifs = 7;

#pragma pack(push, 1)

struct T_NAS_DISK {
  uint8_t bySlot;    // 0-based; shown as slot + 1
  uint8_t byHealth;  // 1 good, anything else error
  uint8_t byUnused[2];
  uint32_t dwSizeMB;
  char szModel[48];
};

// dwFlags: bits 0-3 kind (0 LAN, 1 LAGG, 2 third kind), 4-7 number within the kind,
// 8-9 address mode (0 manual, 1 DHCP), 12-13 link state (0 no link), 26-29 bonding mode.
// Address words are in network byte order.
struct T_NAS_NETIF {
  uint32_t dwFlags;
  uint32_t dwIpAddr;
  uint32_t dwNetmask;
  uint32_t dwGateway;
  uint32_t dwCurIpAddr;
  uint32_t dwAddr5;  // carried only
  char szText13[8];  // carried only
  char szName[8];    // "LAN1", "LAGG1", ...
  char szMac[18];
  uint8_t byUnused[2];
};

struct T_NAS_INFO {
  uint8_t byCommand;
  uint8_t byReserved;  // carried only
  uint8_t byDiskCount;
  uint8_t byNetifCount;
  uint8_t byLinkAggr;
  uint8_t byHttps;
  uint8_t byDateFormat;
  uint8_t byTimeFormat;
  uint8_t byTimeMode;
  uint8_t byNtpInterval;
  int8_t byPowerAction;  // -1 none, 0 shut down, 1 restart, 2 sleep
  int8_t byRaidLevel;    // -1 none
  uint8_t bySelDiskCount;
  uint8_t byInitialized;
  int8_t bySleepSupport;  // -1 not reported
  uint8_t byUnused15;
  uint32_t dwWebPort;  // 24 bits used
  uint32_t dwUpdateMask;
  uint32_t dwMemoryMB;
  int32_t nResult;
  T_NAS_DISK tDisk[kNasMaxDisks];
  T_NAS_NETIF tNetif[kNasMaxNetifs];
  uint8_t bySelDisk[16];
  uint32_t dwDns[2];  // network byte order
  char szModel[16];
  char szHostId[20];
  char szFwVersion[16];
  char szText3[16];  // carried only
  char szServerName[33];
  char szText6[80];  // carried only
  char szTimeZone[20];
  char szDateTime[16];
  char szUser[64];
  char szPassword[64];
  char szNewPassword[64];
  char szNtpServer[64];
  char szGwNetif[8];
  char szGateway[16];
  char szCpu[64];
  char szUptime[64];
  char szClientIp[16];
  char szSerial[32];
  uint8_t byUnused2045[3];
};

#pragma pack(pop)

static_assert(sizeof(T_NAS_DISK) == 56);
static_assert(offsetof(T_NAS_DISK, bySlot) == 0);
static_assert(offsetof(T_NAS_DISK, byHealth) == 1);
static_assert(offsetof(T_NAS_DISK, dwSizeMB) == 4);
static_assert(offsetof(T_NAS_DISK, szModel) == 8);

static_assert(sizeof(T_NAS_NETIF) == 60);
static_assert(offsetof(T_NAS_NETIF, dwFlags) == 0);
static_assert(offsetof(T_NAS_NETIF, dwIpAddr) == 4);
static_assert(offsetof(T_NAS_NETIF, dwNetmask) == 8);
static_assert(offsetof(T_NAS_NETIF, dwGateway) == 12);
static_assert(offsetof(T_NAS_NETIF, dwCurIpAddr) == 16);
static_assert(offsetof(T_NAS_NETIF, dwAddr5) == 20);
static_assert(offsetof(T_NAS_NETIF, szText13) == 24);
static_assert(offsetof(T_NAS_NETIF, szName) == 32);
static_assert(offsetof(T_NAS_NETIF, szMac) == 40);
static_assert(offsetof(T_NAS_NETIF, byUnused) == 58);

static_assert(sizeof(T_NAS_INFO) == 2048);
static_assert(offsetof(T_NAS_INFO, byCommand) == 0);
static_assert(offsetof(T_NAS_INFO, byReserved) == 1);
static_assert(offsetof(T_NAS_INFO, byDiskCount) == 2);
static_assert(offsetof(T_NAS_INFO, byNetifCount) == 3);
static_assert(offsetof(T_NAS_INFO, byLinkAggr) == 4);
static_assert(offsetof(T_NAS_INFO, byHttps) == 5);
static_assert(offsetof(T_NAS_INFO, byDateFormat) == 6);
static_assert(offsetof(T_NAS_INFO, byTimeFormat) == 7);
static_assert(offsetof(T_NAS_INFO, byTimeMode) == 8);
static_assert(offsetof(T_NAS_INFO, byNtpInterval) == 9);
static_assert(offsetof(T_NAS_INFO, byPowerAction) == 10);
static_assert(offsetof(T_NAS_INFO, byRaidLevel) == 11);
static_assert(offsetof(T_NAS_INFO, bySelDiskCount) == 12);
static_assert(offsetof(T_NAS_INFO, byInitialized) == 13);
static_assert(offsetof(T_NAS_INFO, bySleepSupport) == 14);
static_assert(offsetof(T_NAS_INFO, dwWebPort) == 16);
static_assert(offsetof(T_NAS_INFO, dwUpdateMask) == 20);
static_assert(offsetof(T_NAS_INFO, dwMemoryMB) == 24);
static_assert(offsetof(T_NAS_INFO, nResult) == 28);
static_assert(offsetof(T_NAS_INFO, tDisk) == 32);
static_assert(offsetof(T_NAS_INFO, tNetif) == 928);
static_assert(offsetof(T_NAS_INFO, bySelDisk) == 1348);
static_assert(offsetof(T_NAS_INFO, dwDns) == 1364);
static_assert(offsetof(T_NAS_INFO, szModel) == 1372);
static_assert(offsetof(T_NAS_INFO, szHostId) == 1388);
static_assert(offsetof(T_NAS_INFO, szFwVersion) == 1408);
static_assert(offsetof(T_NAS_INFO, szText3) == 1424);
static_assert(offsetof(T_NAS_INFO, szServerName) == 1440);
static_assert(offsetof(T_NAS_INFO, szText6) == 1473);
static_assert(offsetof(T_NAS_INFO, szTimeZone) == 1553);
static_assert(offsetof(T_NAS_INFO, szDateTime) == 1573);
static_assert(offsetof(T_NAS_INFO, szUser) == 1589);
static_assert(offsetof(T_NAS_INFO, szPassword) == 1653);
static_assert(offsetof(T_NAS_INFO, szNewPassword) == 1717);
static_assert(offsetof(T_NAS_INFO, szNtpServer) == 1781);
static_assert(offsetof(T_NAS_INFO, szGwNetif) == 1845);
static_assert(offsetof(T_NAS_INFO, szGateway) == 1853);
static_assert(offsetof(T_NAS_INFO, szCpu) == 1869);
static_assert(offsetof(T_NAS_INFO, szUptime) == 1933);
static_assert(offsetof(T_NAS_INFO, szClientIp) == 1997);
static_assert(offsetof(T_NAS_INFO, szSerial) == 2013);
static_assert(offsetof(T_NAS_INFO, byUnused2045) == 2045);

}  // namespace protocol
}  // namespace quorvix
