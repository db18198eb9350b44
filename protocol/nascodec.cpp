// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/nascodec.h"

#include <cstring>

namespace quorvix {
inline namespace protocol {

namespace {

// A text field's length: up to its NUL, and never beyond the field. A field filled to the
// last byte is sent truncated to size - 1 characters, as its reader would see it.
template <size_t N>
size_t FieldLength(const char (&field)[N]) {
  const size_t n = strnlen(field, N);
  return n < N ? n : N - 1;
}

template <size_t N>
bool FieldEmpty(const char (&field)[N]) {
  return field[0] == '\0';
}

template <size_t N>
int AddField(uint8_t** pp, int nId, int nIndex, const char (&field)[N]) {
  const size_t n = FieldLength(field);
  uint8_t* v = nullptr;
  const int rc = AddAttribute(pp, ATTR_STRING, nId, nIndex, int(n + 1), &v);
  if (rc < 0) return rc;
  std::memcpy(v, field, n);
  return QV_OK;
}

uint32_t SignExtend(uint8_t b) {
  return uint32_t(int32_t(int8_t(b)));
}

int BuildAttributes(uint8_t** pp, const T_NAS_INFO& in) {
  int rc;
#define QV_TRY(expr) \
  if ((rc = (expr)) < 0) return rc
  const uint8_t cmd = in.byCommand;

  QV_TRY(AddField(pp, NAS_STR_HOSTID, 0, in.szHostId));
  QV_TRY(AddInteger(pp, NAS_INT_COUNTS, 0,
                    uint32_t(in.byReserved) | uint32_t(in.byDiskCount) << 8 |
                        uint32_t(in.byNetifCount) << 16 | uint32_t(in.byLinkAggr) << 24));
  if (in.byDateFormat || in.byTimeFormat)
    QV_TRY(AddInteger(pp, NAS_INT_FORMATS, 0, uint32_t(in.byDateFormat) | uint32_t(in.byTimeFormat) << 8));
  if (in.byTimeMode || in.byNtpInterval)
    QV_TRY(AddInteger(pp, NAS_INT_TIMEMODE, 0, uint32_t(in.byTimeMode) | uint32_t(in.byNtpInterval) << 8));
  if (in.byPowerAction >= 0) QV_TRY(AddInteger(pp, NAS_INT_POWER, 0, uint32_t(in.byPowerAction)));
  if (in.bySleepSupport >= 0) QV_TRY(AddInteger(pp, NAS_INT_SLEEP, 0, uint32_t(in.bySleepSupport)));
  if (in.byRaidLevel >= 0) {
    QV_TRY(AddInteger(pp, NAS_INT_RAID, 0,
                      uint32_t(uint8_t(in.byRaidLevel)) | uint32_t(in.bySelDiskCount) << 8));
    for (int i = 0; i < in.bySelDiskCount; ++i)
      QV_TRY(AddInteger(pp, NAS_INT_SELDISK, i, SignExtend(in.bySelDisk[i])));
  }
  if (in.byInitialized) QV_TRY(AddInteger(pp, NAS_INT_INITIALIZED, 0, in.byInitialized));

  if (cmd == NAS_CMD_REQUEST) {
    QV_TRY(AddInteger(pp, NAS_INT_UPDATEMASK, 0, in.dwUpdateMask));
    QV_TRY(AddField(pp, NAS_STR_USER, 0, in.szUser));
    QV_TRY(AddField(pp, NAS_STR_PASSWORD, 0, in.szPassword));
    if (!FieldEmpty(in.szNewPassword)) QV_TRY(AddField(pp, NAS_STR_NEWPASSWORD, 0, in.szNewPassword));
    QV_TRY(AddField(pp, NAS_STR_CLIENTIP, 0, in.szClientIp));
  }

  if (cmd == NAS_CMD_ANNOUNCE || cmd == NAS_CMD_ANSWER) {
    QV_TRY(AddInteger(pp, NAS_INT_WEBPORT, 0, uint32_t(in.byHttps) << 24 | in.dwWebPort));
    if (cmd == NAS_CMD_ANSWER) {
      if (in.dwUpdateMask) QV_TRY(AddInteger(pp, NAS_INT_UPDATEMASK, 0, in.dwUpdateMask));
      if (in.nResult) QV_TRY(AddInteger(pp, NAS_INT_RESULT, 0, uint32_t(in.nResult)));
    }
    for (int i = 0; i < in.byDiskCount; ++i) {
      const T_NAS_DISK& d = in.tDisk[i];
      if (d.dwSizeMB == 0 || FieldEmpty(d.szModel)) continue;
      QV_TRY(AddInteger(pp, NAS_INT_DISK_SLOT, i, uint32_t(d.bySlot) | uint32_t(d.byHealth) << 8));
      QV_TRY(AddInteger(pp, NAS_INT_DISK_SIZE, i, d.dwSizeMB));
      QV_TRY(AddField(pp, NAS_STR_DISK_MODEL, i, d.szModel));
    }
    if (!FieldEmpty(in.szModel)) QV_TRY(AddField(pp, NAS_STR_MODEL, 0, in.szModel));
    if (!FieldEmpty(in.szFwVersion)) QV_TRY(AddField(pp, NAS_STR_FWVERSION, 0, in.szFwVersion));
    if (!FieldEmpty(in.szCpu)) QV_TRY(AddField(pp, NAS_STR_CPU, 0, in.szCpu));
    if (in.dwMemoryMB) QV_TRY(AddInteger(pp, NAS_INT_MEMORY, 0, in.dwMemoryMB));
    if (!FieldEmpty(in.szUptime)) QV_TRY(AddField(pp, NAS_STR_UPTIME, 0, in.szUptime));
    if (!FieldEmpty(in.szSerial)) QV_TRY(AddField(pp, NAS_STR_SERIAL, 0, in.szSerial));
  }

  if (!FieldEmpty(in.szGwNetif)) QV_TRY(AddField(pp, NAS_STR_GWNETIF, 0, in.szGwNetif));
  if (!FieldEmpty(in.szGateway)) QV_TRY(AddField(pp, NAS_STR_GATEWAY, 0, in.szGateway));

  for (int i = 0; i < in.byNetifCount; ++i) {
    const T_NAS_NETIF& n = in.tNetif[i];
    if ((n.dwFlags & 0xF) > 2) continue;
    QV_TRY(AddInteger(pp, NAS_INT_NETIF_FLAGS, i, PackNetifFlags(n.dwFlags)));
    // Only the flags word stops the build; an interface's other records are best effort.
    const uint32_t addrs[5] = {n.dwIpAddr, n.dwNetmask, n.dwGateway, n.dwCurIpAddr, n.dwAddr5};
    for (int k = 0; k < 5; ++k)
      if (addrs[k]) AddAddress(pp, NAS_ADDR_IP + k, i, addrs[k]);
    AddField(pp, NAS_STR_NETIF_TEXT13, i, n.szText13);
    AddField(pp, NAS_STR_NETIF_NAME, i, n.szName);
    AddField(pp, NAS_STR_NETIF_MAC, i, n.szMac);
  }

  for (int i = 0; i < 2; ++i)
    if (in.dwDns[i]) QV_TRY(AddAddress(pp, NAS_ADDR_DNS, i, in.dwDns[i]));

  if (!FieldEmpty(in.szNtpServer)) QV_TRY(AddField(pp, NAS_STR_NTPSERVER, 0, in.szNtpServer));
  if (!FieldEmpty(in.szText3)) QV_TRY(AddField(pp, NAS_STR_TEXT3, 0, in.szText3));
  if (!FieldEmpty(in.szServerName)) QV_TRY(AddField(pp, NAS_STR_SERVERNAME, 0, in.szServerName));
  if (!FieldEmpty(in.szText6)) QV_TRY(AddField(pp, NAS_STR_TEXT6, 0, in.szText6));
  if (!FieldEmpty(in.szTimeZone)) QV_TRY(AddField(pp, NAS_STR_TIMEZONE, 0, in.szTimeZone));
  if (!FieldEmpty(in.szDateTime)) QV_TRY(AddField(pp, NAS_STR_DATETIME, 0, in.szDateTime));
#undef QV_TRY
  return QV_OK;
}

// Copies a String value into a text field: the text up to its NUL, which must fit with room
// for the field's own NUL. Longer values are refused and the field stays as it was.
template <size_t N>
int ParseText(char (&field)[N], const uint8_t* v, int nLength) {
  if (size_t(nLength) > N) return QV_ETOOLONG;
  const size_t n = strnlen(reinterpret_cast<const char*>(v), size_t(nLength));
  if (n >= N) return QV_ETOOLONG;  // a value of N bytes without its NUL
  std::memset(field, 0, N);
  std::memcpy(field, v, n);
  return QV_OK;
}

uint32_t ParseAddress(const uint8_t* v) {
  const uint8_t b[4] = {v[3], v[2], v[1], v[0]};
  uint32_t dw;
  std::memcpy(&dw, b, 4);
  return dw;
}

void ParseInteger(T_NAS_INFO& out, int id, int idx, uint32_t v) {
  const auto byte = [v](int n) { return uint8_t(v >> (8 * n)); };
  if (id == NAS_INT_NETIF_FLAGS) {
    if (idx < kNasMaxNetifs) out.tNetif[idx].dwFlags = UnpackNetifFlags(v);
    return;
  }
  if (id == NAS_INT_DISK_SIZE || id == NAS_INT_SELDISK || id == NAS_INT_DISK_SLOT) {
    if (idx >= kNasMaxDisks) return;
    if (id == NAS_INT_DISK_SIZE) {
      out.tDisk[idx].dwSizeMB = v;
    } else if (id == NAS_INT_SELDISK) {
      out.bySelDisk[idx] = byte(0);
    } else {
      out.tDisk[idx].bySlot = byte(0);
      out.tDisk[idx].byHealth = byte(1);
    }
    return;
  }
  if (idx != 0) return;
  switch (id) {
    case NAS_INT_COUNTS:
      out.byReserved = byte(0);
      out.byDiskCount = byte(1);
      out.byNetifCount = byte(2);
      out.byLinkAggr = byte(3);
      break;
    case NAS_INT_WEBPORT:
      out.dwWebPort = v & 0xFFFFFF;
      out.byHttps = byte(3);
      break;
    case NAS_INT_UPDATEMASK:
      out.dwUpdateMask = v;
      break;
    case NAS_INT_RESULT:
      out.nResult = int32_t(v);
      break;
    case NAS_INT_FORMATS:
      out.byDateFormat = byte(0);
      out.byTimeFormat = byte(1);
      break;
    case NAS_INT_TIMEMODE:
      out.byTimeMode = byte(0);
      out.byNtpInterval = byte(1);
      break;
    case NAS_INT_POWER:
      out.byPowerAction = int8_t(byte(0));
      break;
    case NAS_INT_MEMORY:
      out.dwMemoryMB = v;
      break;
    case NAS_INT_INITIALIZED:
      out.byInitialized = byte(0);
      break;
    case NAS_INT_RAID:
      out.byRaidLevel = int8_t(byte(0));
      out.bySelDiskCount = byte(1);
      break;
    case NAS_INT_SLEEP:
      out.bySleepSupport = int8_t(byte(0));
      break;
    default:
      break;  // ids 15-22 and unknown ids are never produced
  }
}

void ParseAddressRecord(T_NAS_INFO& out, int id, int idx, uint32_t dw) {
  if (id == NAS_ADDR_DNS) {
    if (idx < 2) out.dwDns[idx] = dw;
    return;
  }
  if (id < NAS_ADDR_IP || id > NAS_ADDR_5 || idx >= kNasMaxNetifs) return;
  // Assigned member by member: the record is packed and may lie at any address, so a
  // pointer to one of its words would be a misaligned pointer.
  T_NAS_NETIF& n = out.tNetif[idx];
  switch (id) {
    case NAS_ADDR_IP:
      n.dwIpAddr = dw;
      break;
    case NAS_ADDR_NETMASK:
      n.dwNetmask = dw;
      break;
    case NAS_ADDR_GATEWAY:
      n.dwGateway = dw;
      break;
    case NAS_ADDR_CURIP:
      n.dwCurIpAddr = dw;
      break;
    default:
      n.dwAddr5 = dw;
      break;
  }
}

void ParseString(T_NAS_INFO& out, int id, int idx, const uint8_t* v, int len) {
  if (id == NAS_STR_NETIF_TEXT13 || id == NAS_STR_NETIF_NAME || id == NAS_STR_NETIF_MAC) {
    if (idx >= kNasMaxNetifs) return;
    T_NAS_NETIF& n = out.tNetif[idx];
    if (id == NAS_STR_NETIF_TEXT13) ParseText(n.szText13, v, len);
    if (id == NAS_STR_NETIF_NAME) ParseText(n.szName, v, len);
    if (id == NAS_STR_NETIF_MAC) ParseText(n.szMac, v, len);
    return;
  }
  if (id == NAS_STR_DISK_MODEL) {
    if (idx < kNasMaxDisks) ParseText(out.tDisk[idx].szModel, v, len);
    return;
  }
  if (idx != 0) return;
  switch (id) {
    case NAS_STR_MODEL:
      ParseText(out.szModel, v, len);
      break;
    case NAS_STR_HOSTID:
      ParseText(out.szHostId, v, len);
      break;
    case NAS_STR_TEXT3:
      ParseText(out.szText3, v, len);
      break;
    case NAS_STR_FWVERSION:
      ParseText(out.szFwVersion, v, len);
      break;
    case NAS_STR_SERVERNAME:
      ParseText(out.szServerName, v, len);
      break;
    case NAS_STR_TEXT6:
      ParseText(out.szText6, v, len);
      break;
    case NAS_STR_DATETIME:
      ParseText(out.szDateTime, v, len);
      break;
    case NAS_STR_TIMEZONE:
      ParseText(out.szTimeZone, v, len);
      break;
    case NAS_STR_USER:
      ParseText(out.szUser, v, len);
      break;
    case NAS_STR_PASSWORD:
      ParseText(out.szPassword, v, len);
      break;
    case NAS_STR_NEWPASSWORD:
      ParseText(out.szNewPassword, v, len);
      break;
    case NAS_STR_NTPSERVER:
      ParseText(out.szNtpServer, v, len);
      break;
    case NAS_STR_GWNETIF:
      ParseText(out.szGwNetif, v, len);
      break;
    case NAS_STR_CPU:
      ParseText(out.szCpu, v, len);
      break;
    case NAS_STR_UPTIME:
      ParseText(out.szUptime, v, len);
      break;
    case NAS_STR_CLIENTIP:
      ParseText(out.szClientIp, v, len);
      break;
    case NAS_STR_GATEWAY:
      ParseText(out.szGateway, v, len);
      break;
    case NAS_STR_SERIAL:
      ParseText(out.szSerial, v, len);
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t PackNetifFlags(uint32_t f) {
  return (f & 0xFFF) | ((f >> 14) & 0xFFFF) << 12 | ((f >> 12) & 0x3) << 28;
}

uint32_t UnpackNetifFlags(uint32_t w) {
  return (w & 0xFFF) | ((w >> 12) & 0xFFFF) << 14 | ((w >> 28) & 0x3) << 12;
}

int BuildPacket(uint8_t** ppPacket, int nBufSize, const T_NAS_INFO* pInfo) {
  if (ppPacket == nullptr || pInfo == nullptr || nBufSize < 0) return QV_EINVAL;
  const T_NAS_INFO& in = *pInfo;
  if (in.byDiskCount > kNasMaxDisks || in.byNetifCount > kNasMaxNetifs) return QV_EINVAL;
  if (in.byCommand == NAS_CMD_REQUEST && in.dwUpdateMask == 0) return QV_EINVAL;
  // The selected disks are read only for a volume; more than the 16 slots would read past them.
  if (in.byRaidLevel >= 0 && in.bySelDiskCount > sizeof in.bySelDisk) return QV_EINVAL;
  const int rc = InitPacket(ppPacket, nBufSize, in.byCommand);
  if (rc < 0) return rc;
  return BuildAttributes(ppPacket, in);
}

int ParsePacket(T_NAS_INFO* pInfo, const uint8_t* pPacket) {
  if (pInfo == nullptr) return QV_EINVAL;
  int nLength = 0;
  const int rc = CheckPacket(pPacket, &nLength);
  if (rc < 0) return rc;
  T_NAS_INFO& out = *pInfo;
  std::memset(&out, 0, sizeof out);
  out.byCommand = pPacket[PKT_OFF_COMMAND];

  int nRecords = 0;
  int off = kPacketHeaderSize;
  for (int left = nLength - kPacketHeaderSize; left >= 4;) {
    const uint8_t* rec = pPacket + off;
    const int len = rec[3];
    const int size = 4 + ((len + 3) & ~3);
    if (size > left) break;  // a record claiming more than remains ends the walk
    ++nRecords;
    const uint8_t* v = rec + 4;
    switch (rec[0]) {
      case ATTR_INTEGER:
        if (len == 4) ParseInteger(out, rec[1], rec[2], LoadBe32(v));
        break;
      case ATTR_ADDRESS:
        if (len == 4) ParseAddressRecord(out, rec[1], rec[2], ParseAddress(v));
        break;
      case ATTR_STRING:
        ParseString(out, rec[1], rec[2], v, len);
        break;
      default:
        break;  // Binary and unknown kinds carry nothing we store
    }
    off += size;
    left -= size;
  }
  return nRecords;
}

}  // namespace protocol
}  // namespace quorvix
