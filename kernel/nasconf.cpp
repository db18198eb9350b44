// SPDX-License-Identifier: GPL-3.0-or-later
#include "kernel/nasconf.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/commfunc.h"
#include "protocol/nascodec.h"

namespace quorvix {
namespace {

// Reinterprets a byte field as signed, so 0xFF reads as -1 and 0x80 as -128. A byte left at 0xFF
// therefore reads the same as an unknown field code in NasValue.
int SignExtend(uint8_t b) {
  return static_cast<int8_t>(b);
}

// Extracts one field of an interface flags word: shift it down, then keep the bits of mask. The
// kind is in bits 0-3, the number in bits 4-7, the addressing mode in bits 8-9 and a bond's mode
// in bits 26-29. For example, flags 0x00000110 give kind 0, number 1 and addressing mode 1.
uint32_t Bits(uint32_t dwFlags, int shift, uint32_t mask) {
  return (dwFlags >> shift) & mask;
}

// Only ASCII a-z change. Every other byte, including those of UTF-8 sequences, passes through as
// it is, so a well-formed text stays well-formed.
std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

// Parses into a local record first, so out is left as it was when the packet does not parse.
bool MakeNasConf(const ipc::T_NAS_FEEDBACK& record, T_NAS_CONF& out) {
  T_NAS_INFO info;
  // The packet field holds 2048 bytes and ParsePacket reads no more than the length it
  // validated, which is at most 2048.
  if (ParsePacket(&info, record.tData.byPacket) < 0) return false;
  // A server may claim more entries than a record holds; every reader walks the counts.
  info.byNetifCount = std::min<uint8_t>(info.byNetifCount, kNasMaxNetifs);
  info.byDiskCount = std::min<uint8_t>(info.byDiskCount, kNasMaxDisks);
  // The selected-disk count is held within the length of the bySelDisk byte array, which is its
  // sizeof.
  info.bySelDiskCount = std::min<uint8_t>(info.bySelDiskCount, sizeof info.bySelDisk);
  // The web state of every one of the kNasMaxNetifs positions is copied, whatever interface count
  // the packet claims.
  std::memcpy(out.dwWebState, record.tData.dwWebState, sizeof out.dwWebState);
  out.tInfo = info;
  return true;
}

std::string FieldText(const char* field, std::size_t size) {
  // Round trip through UTF-16: malformed sequences come back as U+FFFD (and the UTF-16 text
  // then holds no lone surrogate, so the way back cannot fail).
  std::string out;
  Utf16ToUtf8(Utf8ToUtf16(ReadTextField(field, size)), out);
  return out;
}

std::string DottedAddress(uint32_t dwAddr) {
  in_addr a{};
  a.s_addr = dwAddr;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

uint32_t ParseAddress(const std::string& text) {
  return inet_addr(text.c_str());
}

std::string NasString(const T_NAS_CONF& conf, int field) {
  const T_NAS_INFO& i = conf.tInfo;
  switch (field) {
    case kNasFieldUser:
      return FieldText(i.szUser);
    case kNasFieldPassword:
      return FieldText(i.szPassword);
    case kNasFieldServerName:
      return FieldText(i.szServerName);
    case kNasFieldText6:
      return FieldText(i.szText6);
    case kNasFieldHostId:
      return FieldText(i.szHostId);
    case kNasFieldDateTime:
      return FieldText(i.szDateTime);
    case kNasFieldTimeZone:
      return FieldText(i.szTimeZone);
    case kNasFieldModel:
      return FieldText(i.szModel);
    case kNasFieldDns1:
      return DottedAddress(i.dwDns[0]);
    case kNasFieldDns2:
      return DottedAddress(i.dwDns[1]);
    case kNasFieldNtpServer:
      return FieldText(i.szNtpServer);
    case kNasFieldFwVersion:
      return FieldText(i.szFwVersion);
    case kNasFieldGwNetif:
      return FieldText(i.szGwNetif);
    case kNasFieldCpu:
      return FieldText(i.szCpu);
    case kNasFieldUptime:
      return FieldText(i.szUptime);
    case kNasFieldGateway:
      return FieldText(i.szGateway);
    case kNasFieldSerial:
      return FieldText(i.szSerial);
    default:
      return {};
  }
}

// Byte fields are sign-extended, except bySleepSupport, which reads 0-255. The memory and web-port
// words are cast to int as they are.
int NasValue(const T_NAS_CONF& conf, int field) {
  const T_NAS_INFO& i = conf.tInfo;
  switch (field) {
    case kNasFieldMemoryMb:
      return static_cast<int>(i.dwMemoryMB);
    case kNasFieldLinkAggr:
      return SignExtend(i.byLinkAggr);
    case kNasFieldTimeMode:
      return SignExtend(i.byTimeMode);
    case kNasFieldNtpInterval:
      return SignExtend(i.byNtpInterval);
    case kNasFieldDateFormat:
      return SignExtend(i.byDateFormat);
    case kNasFieldTimeFormat:
      return SignExtend(i.byTimeFormat);
    case kNasFieldInitialized:
      return SignExtend(i.byInitialized);
    case kNasFieldWebPort:
      return static_cast<int>(i.dwWebPort);
    case kNasFieldHttps:
      return SignExtend(i.byHttps);
    case kNasFieldSleepSupport:
      return i.bySleepSupport;
    default:
      return -1;
  }
}

// Type 0 checks only the range 0..kNasMaxNetifs-1, not byNetifCount. The stored kind is one less
// than the console's type: LAN (1) matches kind bits 0, LAGG (2) kind 1, the third kind (3) kind
// 2. For example, type 1 with number 1 finds the first entry whose low byte of flags is 0x10.
int FindNetif(const T_NAS_INFO& info, int number, int netifType) {
  if (netifType == kNetifTypePosition) return number >= 0 && number < kNasMaxNetifs ? number : -1;
  if (netifType < kNetifTypeLan || netifType > kNetifTypeThird) return -1;
  const int count = std::min<int>(info.byNetifCount, kNasMaxNetifs);
  for (int p = 0; p < count; ++p) {
    const uint32_t f = info.tNetif[p].dwFlags;
    if (Bits(f, 0, 15) == uint32_t(netifType - 1) && Bits(f, 4, 15) == uint32_t(number)) return p;
  }
  return -1;
}

// Unlike FindNetif, a typed count also needs a non-empty MAC. An entry with an empty MAC is
// therefore counted under no type, though FindNetif can still find it.
int NetifCount(const T_NAS_INFO& info, int netifType) {
  const int count = std::min<int>(info.byNetifCount, kNasMaxNetifs);
  if (netifType == kNetifTypePosition) return count;
  if (netifType < kNetifTypeLan || netifType > kNetifTypeThird) return 0;
  int n = 0;
  for (int p = 0; p < count; ++p) {
    const T_NAS_NETIF& e = info.tNetif[p];
    if (Bits(e.dwFlags, 0, 15) == uint32_t(netifType - 1) && e.szMac[0] != '\0') ++n;
  }
  return n;
}

std::vector<T_NETIF_REF> ListedNetifs(const T_NAS_CONF& conf) {
  // The mode comes sign-extended, so a byte of 0xFF gives -1 and falls to the default case.
  const int mode = NasValue(conf, kNasFieldLinkAggr);
  std::vector<int> kinds;
  switch (mode) {
    case 0:
      kinds = {kNetifTypeLan, kNetifTypeThird};
      break;
    case 1:
      kinds = {kNetifTypeLagg, kNetifTypeLan, kNetifTypeThird};
      break;
    case 2:
      kinds = {kNetifTypeLan, kNetifTypeLagg, kNetifTypeThird};
      break;
    case 3:
      kinds = {kNetifTypeLagg, kNetifTypeThird};
      break;
    default:
      // Show every interface rather than hide some.
      kinds = {kNetifTypeLan, kNetifTypeLagg, kNetifTypeThird};
      break;
  }
  std::vector<T_NETIF_REF> refs;
  for (int kind : kinds) {
    const int count = NetifCount(conf.tInfo, kind);
    for (int number = 0; number < count; ++number) {
      // Numbers count from 0, so LAN numbers 0 and 1 are ports 1 and 2, which are bonded in mode
      // 1. Numbers 2 and 3 are ports 3 and 4, which are bonded in mode 2.
      if (kind == kNetifTypeLan && mode == 1 && (number == 0 || number == 1)) continue;
      if (kind == kNetifTypeLan && mode == 2 && (number == 2 || number == 3)) continue;
      refs.push_back({kind, number});
    }
  }
  return refs;
}

// The prefix tests run on the capitalised text. For example, "lagg2" becomes "LAGG2"; the digits
// "2" give n = 2, so the result is "LAN 3 + LAN 4".
std::string NetifDisplayName(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  if (upper.rfind("LAGG", 0) == 0) {
    const std::string_view digits = std::string_view(upper).substr(4);
    int n = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole rest must be digits, and n is capped so that 2 * n cannot overflow int. "LAGG",
    // "LAGG0" and "LAGG2x" fall back to the capitals.
    if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size() && n >= 1 &&
        n <= 1000000)
      return "LAN " + std::to_string(2 * n - 1) + " + LAN " + std::to_string(2 * n);
    return upper;
  }
  // Everything after "LAN" is kept as it is: "lan1" gives "LAN 1", and "LAN" alone gives "LAN "
  // with a trailing space.
  if (upper.rfind("LAN", 0) == 0) return "LAN " + upper.substr(3);
  return upper;
}

// A position of -1, which FindNetif returns for no match, gives empty text. A position past
// byNetifCount but within the array still reads its stored entry.
std::string NetifString(const T_NAS_CONF& conf, int position, int field) {
  if (position < 0 || position >= kNasMaxNetifs) return {};
  const T_NAS_NETIF& e = conf.tInfo.tNetif[position];
  switch (field) {
    case kNetifFieldIp:
      return DottedAddress(e.dwIpAddr);
    case kNetifFieldNetmask:
      return DottedAddress(e.dwNetmask);
    case kNetifFieldGateway:
      return DottedAddress(e.dwGateway);
    case kNetifFieldCurIp:
      return DottedAddress(e.dwCurIpAddr);
    case kNetifFieldAddr5:
      return DottedAddress(e.dwAddr5);
    case kNetifFieldMac:
      return FieldText(e.szMac);
    case kNetifFieldName:
      return FieldText(e.szName);
    case kNetifFieldDisplayName:
      return NetifDisplayName(FieldText(e.szName));
    default:
      return {};
  }
}

// Returns -1 for a position outside the array or an unknown code. The web state is read from the
// record's own array at the same position, not from the interface entry.
int NetifValue(const T_NAS_CONF& conf, int position, int field) {
  if (position < 0 || position >= kNasMaxNetifs) return -1;
  const uint32_t f = conf.tInfo.tNetif[position].dwFlags;
  switch (field) {
    case kNetifFieldAddrMode:
      return static_cast<int>(Bits(f, 8, 3));
    case kNetifFieldKind:
      return static_cast<int>(Bits(f, 0, 15));
    case kNetifFieldNumber:
      return static_cast<int>(Bits(f, 4, 15));
    case kNetifFieldBonding:
      return static_cast<int>(Bits(f, 26, 15));
    case kNetifFieldWebState:
      return static_cast<int>(conf.dwWebState[position]);
    default:
      return -1;
  }
}

// Only the model is text; any other code gives empty text. The disk index is checked against
// kNasMaxDisks, not against byDiskCount.
std::string DiskString(const T_NAS_INFO& info, int disk, int field) {
  if (disk < 0 || disk >= kNasMaxDisks || field != kDiskFieldModel) return {};
  return FieldText(info.tDisk[disk].szModel);
}

int DiskValue(const T_NAS_INFO& info, int disk, int field) {
  if (disk < 0 || disk >= kNasMaxDisks) return -1;
  const T_NAS_DISK& d = info.tDisk[disk];
  switch (field) {
    case kDiskFieldSizeMb:
      return static_cast<int>(d.dwSizeMB);
    case kDiskFieldSlot:
      return d.bySlot;
    case kDiskFieldHealth:
      return d.byHealth;
    default:
      return -1;
  }
}

// The checks run in this order: not initialised, then any answered portal, then any unprobed one.
// For example, with states {unprobed, answered} the server is ready. An initialised record with no
// interfaces reads not ready.
int NasStatus(const T_NAS_CONF& conf) {
  if (conf.tInfo.byInitialized == 0) return kNasStatusUninitialized;
  const int count = std::min<int>(conf.tInfo.byNetifCount, kNasMaxNetifs);
  bool bUnprobed = false;
  for (int p = 0; p < count; ++p) {
    if (conf.dwWebState[p] == ipc::kWebAnswered) return kNasStatusReady;
    if (conf.dwWebState[p] == ipc::kWebNotProbed) bUnprobed = true;
  }
  return bUnprobed ? kNasStatusUnknown : kNasStatusNotReady;
}

// Unlike NasReachAddress, this returns the first answering interface's current address even when
// it is 0.0.0.0.
std::string NasWebAddress(const T_NAS_CONF& conf) {
  const int count = std::min<int>(conf.tInfo.byNetifCount, kNasMaxNetifs);
  for (int p = 0; p < count; ++p)
    if (conf.dwWebState[p] == ipc::kWebAnswered) return DottedAddress(conf.tInfo.tNetif[p].dwCurIpAddr);
  return {};
}

// Three passes, each over the first byNetifCount entries: a non-zero current address of an
// answering interface, then any non-zero current address, then any non-zero configured address.
uint32_t NasReachAddress(const T_NAS_CONF& conf) {
  const int count = std::min<int>(conf.tInfo.byNetifCount, kNasMaxNetifs);
  for (int p = 0; p < count; ++p)
    if (conf.dwWebState[p] == ipc::kWebAnswered && conf.tInfo.tNetif[p].dwCurIpAddr != 0)
      return conf.tInfo.tNetif[p].dwCurIpAddr;
  for (int p = 0; p < count; ++p)
    if (conf.tInfo.tNetif[p].dwCurIpAddr != 0) return conf.tInfo.tNetif[p].dwCurIpAddr;
  for (int p = 0; p < count; ++p)
    if (conf.tInfo.tNetif[p].dwIpAddr != 0) return conf.tInfo.tNetif[p].dwIpAddr;
  return 0;
}

// The bits are tested in this fixed order, so a mask holding both the password and the volume bits
// names step 2, not step 1.
int InitStep(uint32_t dwUpdateMask) {
  if (dwUpdateMask & kNasUpdPassword) return 2;  // administrator password and server name
  if (dwUpdateMask & kNasUpdVolume) return 1;
  if (dwUpdateMask & kNasUpdNetif2) return 3;
  if (dwUpdateMask & kNasUpdDatetime) return 4;
  return 0;
}

}  // namespace quorvix
