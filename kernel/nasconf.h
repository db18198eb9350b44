// SPDX-License-Identifier: GPL-3.0-or-later
// T_NAS_CONF, the console's record of one server, and the rules that read one record: field
// codes, interface addressing, display names, status and web address. Pure functions on a
// record; CNasKernel applies them to its list under its lock.
//
// Texts are UTF-8 throughout (std::string in, std::string out). Texts read from a record are
// made well-formed (a malformed sequence becomes U+FFFD), so a caller can hand them to any
// UTF-8 consumer; the Qt console converts with QString::fromUtf8 at its edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/records.h"
#include "protocol/nasinfo.h"
#include "protocol/textfield.h"

namespace quorvix {

#pragma pack(push, 1)
// Web state of interface positions 0..6 (ipc::kWeb*), then the server's info.
struct T_NAS_CONF {
  uint32_t dwWebState[kNasMaxNetifs];
  T_NAS_INFO tInfo;
};
#pragma pack(pop)
static_assert(sizeof(T_NAS_CONF) == 2076);
static_assert(offsetof(T_NAS_CONF, tInfo) == 28);

// Interface kinds as the console numbers them; 0 addresses an entry by its position.
enum ID_NETIF_TYPE : int {
  NETIF_TYPE_POSITION = 0,
  NETIF_TYPE_LAN = 1,
  NETIF_TYPE_LAGG = 2,
  NETIF_TYPE_THIRD = 3,
};

// Events of the NAS info callback.
enum : int {
  NAS_EVENT_UPDATED = 0,
  NAS_EVENT_ADDED = 1,
  NAS_EVENT_REMOVED = 2,
  NAS_EVENT_STATUS_UPDATED = 3,
  NAS_EVENT_UPDATE_FAIL = 4,
  NAS_EVENT_SCAN_FINISHED = 5,
};

// GetStatus.
enum : int {
  NAS_STATUS_UNKNOWN = 0,
  NAS_STATUS_UNINITIALIZED = 1,
  NAS_STATUS_NOT_READY = 2,
  NAS_STATUS_READY = 3,
};

// Field codes of GetString / GetValue and of SetConfigField (one numbering).
enum : int {
  NAS_FIELD_USER = 0,
  NAS_FIELD_PASSWORD = 1,
  NAS_FIELD_NEW_PASSWORD = 2,
  NAS_FIELD_SERVER_NAME = 3,
  NAS_FIELD_TEXT6 = 4,
  NAS_FIELD_HOST_ID = 5,
  NAS_FIELD_DATE_TIME = 6,
  NAS_FIELD_TIME_ZONE = 7,
  NAS_FIELD_MODEL = 8,
  NAS_FIELD_DNS1 = 9,
  NAS_FIELD_DNS2 = 10,
  NAS_FIELD_NTP_SERVER = 11,
  NAS_FIELD_FW_VERSION = 12,
  NAS_FIELD_GW_NETIF = 13,
  NAS_FIELD_CPU = 14,
  NAS_FIELD_MEMORY_MB = 15,
  NAS_FIELD_UPTIME = 16,
  NAS_FIELD_GATEWAY = 17,
  NAS_FIELD_SERIAL = 18,
  NAS_FIELD_LINK_AGGR = 19,
  NAS_FIELD_NETIF_COUNT = 20,
  NAS_FIELD_TIME_MODE = 21,
  NAS_FIELD_NTP_INTERVAL = 22,
  NAS_FIELD_DATE_FORMAT = 23,
  NAS_FIELD_TIME_FORMAT = 24,
  NAS_FIELD_INITIALIZED = 25,
  NAS_FIELD_RAID_LEVEL = 26,
  NAS_FIELD_SEL_DISK_COUNT = 27,
  NAS_FIELD_WEB_PORT = 28,
  NAS_FIELD_HTTPS = 29,
  NAS_FIELD_SLEEP_SUPPORT = 30,
};

// Field codes of the interface getters and of SetConfigInterfaceField.
enum : int {
  NETIF_FIELD_IP = 0,
  NETIF_FIELD_NETMASK = 1,
  NETIF_FIELD_GATEWAY = 2,
  NETIF_FIELD_CUR_IP = 3,
  NETIF_FIELD_ADDR5 = 4,
  NETIF_FIELD_MAC = 5,
  NETIF_FIELD_NAME = 6,
  NETIF_FIELD_DISPLAY_NAME = 7,
  NETIF_FIELD_ADDR_MODE = 8,
  NETIF_FIELD_KIND = 9,
  NETIF_FIELD_NUMBER = 10,
  NETIF_FIELD_BONDING = 11,
  NETIF_FIELD_WEB_STATE = 12,
};

// Field codes of the disk getters.
enum : int {
  DISK_FIELD_MODEL = 0,
  DISK_FIELD_SIZE_MB = 1,
  DISK_FIELD_SLOT = 2,
  DISK_FIELD_HEALTH = 3,
};

// Makes a record from a service record that carries one (login result, NAS events,
// initialisation progress): web state from the record, info parsed from its packet. The counts
// are kept within the arrays they count, so no reader walks past them. False when the packet
// does not parse.
bool MakeNasConf(const ipc::T_NAS_FEEDBACK& record, T_NAS_CONF& out);

// Text of a fixed field (ReadTextField), made well-formed UTF-8. Fields are written with
// CopyTextField (protocol/textfield.h).
std::string FieldText(const char* field, std::size_t size);
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// Dotted text of an address word (network byte order).
std::string DottedAddress(uint32_t dwAddr);
// The address word of a dotted text as the socket library's inet_addr reads it:
// 255.255.255.255 for a text it cannot parse.
uint32_t ParseAddress(const std::string& text);

// GetString / GetValue on one record: empty text or -1 for an unknown code. Bytes come
// sign-extended.
std::string NasString(const T_NAS_CONF& conf, int field);
int NasValue(const T_NAS_CONF& conf, int field);

// The position of the interface addressed by (type, number): type 0 the position itself,
// types 1-3 the first entry among the first byNetifCount of that kind and number. -1 when
// there is none.
int FindNetif(const T_NAS_INFO& info, int number, int netifType);
// GetInterfaceCount: type 0 byNetifCount; types 1-3 the entries of that kind with a MAC
// address; 0 for other types.
int NetifCount(const T_NAS_INFO& info, int netifType);
std::string NetifString(const T_NAS_CONF& conf, int position, int field);
int NetifValue(const T_NAS_CONF& conf, int position, int field);
// An interface as the GUI addresses it: its kind (NETIF_TYPE_LAN, _LAGG, _THIRD) and its number
// within that kind.
struct T_NETIF_REF {
  int nType;
  int nNumber;
  bool operator==(const T_NETIF_REF&) const = default;
};
// The interfaces a server lists (its information page, its Wake-on-LAN setting), in the order of
// its link aggregation mode: 0 LAN, third kind; 1 LAGG, LAN, third kind; 2 LAN, LAGG, third
// kind; 3 LAGG, third kind; a mode the console does not know, every kind. The LAN ports of a
// bond are left out: ports 1 and 2 in mode 1, ports 3 and 4 in mode 2.
std::vector<T_NETIF_REF> ListedNetifs(const T_NAS_CONF& conf);
// "LAN1" -> "LAN 1", "LAGG2" -> "LAN 3 + LAN 4", anything else in capitals.
std::string NetifDisplayName(std::string_view name);

std::string DiskString(const T_NAS_INFO& info, int disk, int field);
int DiskValue(const T_NAS_INFO& info, int disk, int field);

int NasStatus(const T_NAS_CONF& conf);
// Dotted address of the first interface whose portal answered; empty when none did.
std::string NasWebAddress(const T_NAS_CONF& conf);
// The address to reach the server at: the web address, else the first interface address
// that is set (0 when the record has none).
uint32_t NasReachAddress(const T_NAS_CONF& conf);

// The initialisation step a progress report's update mask names (0 when none).
int InitStep(uint32_t dwUpdateMask);

}  // namespace quorvix
