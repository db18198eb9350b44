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
  kNetifTypePosition = 0,
  kNetifTypeLan = 1,
  kNetifTypeLagg = 2,
  kNetifTypeThird = 3,
};

// Events of the NAS info callback.
enum : int {
  kNasEventUpdated = 0,
  kNasEventAdded = 1,
  kNasEventRemoved = 2,
  kNasEventStatusUpdated = 3,
  kNasEventUpdateFail = 4,
  kNasEventScanFinished = 5,
};

// GetStatus.
enum : int {
  kNasStatusUnknown = 0,
  kNasStatusUninitialized = 1,
  kNasStatusNotReady = 2,
  kNasStatusReady = 3,
};

// Field codes of GetString / GetValue and of SetConfigField (one numbering).
enum : int {
  kNasFieldUser = 0,
  kNasFieldPassword = 1,
  kNasFieldNewPassword = 2,
  kNasFieldServerName = 3,
  kNasFieldText6 = 4,
  kNasFieldHostId = 5,
  kNasFieldDateTime = 6,
  kNasFieldTimeZone = 7,
  kNasFieldModel = 8,
  kNasFieldDns1 = 9,
  kNasFieldDns2 = 10,
  kNasFieldNtpServer = 11,
  kNasFieldFwVersion = 12,
  kNasFieldGwNetif = 13,
  kNasFieldCpu = 14,
  kNasFieldMemoryMb = 15,
  kNasFieldUptime = 16,
  kNasFieldGateway = 17,
  kNasFieldSerial = 18,
  kNasFieldLinkAggr = 19,
  kNasFieldNetifCount = 20,
  kNasFieldTimeMode = 21,
  kNasFieldNtpInterval = 22,
  kNasFieldDateFormat = 23,
  kNasFieldTimeFormat = 24,
  kNasFieldInitialized = 25,
  kNasFieldRaidLevel = 26,
  kNasFieldSelDiskCount = 27,
  kNasFieldWebPort = 28,
  kNasFieldHttps = 29,
  kNasFieldSleepSupport = 30,
};

// Field codes of the interface getters and of SetConfigInterfaceField.
enum : int {
  kNetifFieldIp = 0,
  kNetifFieldNetmask = 1,
  kNetifFieldGateway = 2,
  kNetifFieldCurIp = 3,
  kNetifFieldAddr5 = 4,
  kNetifFieldMac = 5,
  kNetifFieldName = 6,
  kNetifFieldDisplayName = 7,
  kNetifFieldAddrMode = 8,
  kNetifFieldKind = 9,
  kNetifFieldNumber = 10,
  kNetifFieldBonding = 11,
  kNetifFieldWebState = 12,
};

// Field codes of the disk getters.
enum : int {
  kDiskFieldModel = 0,
  kDiskFieldSizeMb = 1,
  kDiskFieldSlot = 2,
  kDiskFieldHealth = 3,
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
// An interface as the GUI addresses it: its kind (kNetifTypeLan, _LAGG, _THIRD) and its number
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
