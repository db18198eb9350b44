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
  // For char[8]: "abc" gives 3; eight letters without a NUL give 7, the last one dropped.
  const size_t n = strnlen(field, N);
  return n < N ? n : N - 1;
}

template <size_t N>
bool FieldEmpty(const char (&field)[N]) {
  return field[0] == '\0';
}

template <size_t N>
int AddField(uint8_t** pp, int nId, int nIndex, const char (&field)[N]) {
  // The record length counts one byte past the text for its terminator; only the n text bytes are
  // copied into the value that AddAttribute returns through v.
  const size_t n = FieldLength(field);
  uint8_t* v = nullptr;
  const int rc = AddAttribute(pp, kAttrString, nId, nIndex, int(n + 1), &v);
  if (rc < 0) return rc;
  std::memcpy(v, field, n);
  return QV_OK;
}

// Widens a signed byte: 0xFF becomes 0xFFFFFFFF and 0x05 stays 5; ParseInteger keeps only the low
// byte again.
uint32_t SignExtend(uint8_t b) {
  return uint32_t(int32_t(int8_t(b)));
}

int BuildAttributes(uint8_t** pp, const T_NAS_INFO& in) {
  int rc;
// QV_TRY returns the first negative result at once; records added before it are not undone here.
#define QV_TRY(expr) \
  if ((rc = (expr)) < 0) return rc
  const uint8_t cmd = in.byCommand;

  QV_TRY(AddField(pp, kNasStrHostid, 0, in.szHostId));
  // Four byte counts share one word, the reserved byte in byte 0 up to link aggregation in byte 3:
  // 2 disks and 1 interface give 0x00010200, which the kNasIntCounts case unpacks.
  QV_TRY(AddInteger(pp, kNasIntCounts, 0,
                    uint32_t(in.byReserved) | uint32_t(in.byDiskCount) << 8 |
                        uint32_t(in.byNetifCount) << 16 | uint32_t(in.byLinkAggr) << 24));
  // These pairs are sent only when one of their bytes is nonzero; ParsePacket zeroes the structure
  // first, so an absent record reads back as two zeros.
  if (in.byDateFormat || in.byTimeFormat)
    QV_TRY(AddInteger(pp, kNasIntFormats, 0, uint32_t(in.byDateFormat) | uint32_t(in.byTimeFormat) << 8));
  if (in.byTimeMode || in.byNtpInterval)
    QV_TRY(AddInteger(pp, kNasIntTimemode, 0, uint32_t(in.byTimeMode) | uint32_t(in.byNtpInterval) << 8));
  // Signed settings are sent only when not negative; when absent they read back as 0 after
  // parsing.
  if (in.byPowerAction >= 0) QV_TRY(AddInteger(pp, kNasIntPower, 0, uint32_t(in.byPowerAction)));
  if (in.bySleepSupport >= 0) QV_TRY(AddInteger(pp, kNasIntSleep, 0, uint32_t(in.bySleepSupport)));
  if (in.byRaidLevel >= 0) {
    // Level in byte 0 and count in byte 1, then one record per selected disk with its position as
    // index; BuildPacket has already kept the count within bySelDisk.
    QV_TRY(
        AddInteger(pp, kNasIntRaid, 0, uint32_t(uint8_t(in.byRaidLevel)) | uint32_t(in.bySelDiskCount) << 8));
    for (int i = 0; i < in.bySelDiskCount; ++i)
      QV_TRY(AddInteger(pp, kNasIntSeldisk, i, SignExtend(in.bySelDisk[i])));
  }
  if (in.byInitialized) QV_TRY(AddInteger(pp, kNasIntInitialized, 0, in.byInitialized));

  // A request always carries the update mask (BuildPacket refuses zero), the user, the password
  // and the client address even when empty, and the new password only when set.
  if (cmd == kNasCmdRequest) {
    QV_TRY(AddInteger(pp, kNasIntUpdatemask, 0, in.dwUpdateMask));
    QV_TRY(AddField(pp, kNasStrUser, 0, in.szUser));
    QV_TRY(AddField(pp, kNasStrPassword, 0, in.szPassword));
    if (!FieldEmpty(in.szNewPassword)) QV_TRY(AddField(pp, kNasStrNewpassword, 0, in.szNewPassword));
    QV_TRY(AddField(pp, kNasStrClientip, 0, in.szClientIp));
  }

  if (cmd == kNasCmdAnnounce || cmd == kNasCmdAnswer) {
    // The HTTPS flag goes in the top byte over a 24-bit port: port 443 with byHttps 1 gives
    // 0x010001BB, which ParseInteger splits back with the 0xFFFFFF mask.
    QV_TRY(AddInteger(pp, kNasIntWebport, 0, uint32_t(in.byHttps) << 24 | in.dwWebPort));
    if (cmd == kNasCmdAnswer) {
      // An answer leaves out a zero mask or result; both read back as zero.
      if (in.dwUpdateMask) QV_TRY(AddInteger(pp, kNasIntUpdatemask, 0, in.dwUpdateMask));
      if (in.nResult) QV_TRY(AddInteger(pp, kNasIntResult, 0, uint32_t(in.nResult)));
    }
    for (int i = 0; i < in.byDiskCount; ++i) {
      const T_NAS_DISK& d = in.tDisk[i];
      // A disk without size or model is skipped, but the others keep their index i, so the reader
      // puts each in the same tDisk slot.
      if (d.dwSizeMB == 0 || FieldEmpty(d.szModel)) continue;
      QV_TRY(AddInteger(pp, kNasIntDiskSlot, i, uint32_t(d.bySlot) | uint32_t(d.byHealth) << 8));
      QV_TRY(AddInteger(pp, kNasIntDiskSize, i, d.dwSizeMB));
      QV_TRY(AddField(pp, kNasStrDiskModel, i, d.szModel));
    }
    if (!FieldEmpty(in.szModel)) QV_TRY(AddField(pp, kNasStrModel, 0, in.szModel));
    if (!FieldEmpty(in.szFwVersion)) QV_TRY(AddField(pp, kNasStrFwversion, 0, in.szFwVersion));
    if (!FieldEmpty(in.szCpu)) QV_TRY(AddField(pp, kNasStrCpu, 0, in.szCpu));
    if (in.dwMemoryMB) QV_TRY(AddInteger(pp, kNasIntMemory, 0, in.dwMemoryMB));
    if (!FieldEmpty(in.szUptime)) QV_TRY(AddField(pp, kNasStrUptime, 0, in.szUptime));
    if (!FieldEmpty(in.szSerial)) QV_TRY(AddField(pp, kNasStrSerial, 0, in.szSerial));
  }

  if (!FieldEmpty(in.szGwNetif)) QV_TRY(AddField(pp, kNasStrGwnetif, 0, in.szGwNetif));
  if (!FieldEmpty(in.szGateway)) QV_TRY(AddField(pp, kNasStrGateway, 0, in.szGateway));

  for (int i = 0; i < in.byNetifCount; ++i) {
    const T_NAS_NETIF& n = in.tNetif[i];
    // Interfaces whose low four flag bits exceed 2 are not sent at all, and their index stays a
    // gap on the reader's side.
    if ((n.dwFlags & 0xF) > 2) continue;
    QV_TRY(AddInteger(pp, kNasIntNetifFlags, i, PackNetifFlags(n.dwFlags)));
    // Only the flags word stops the build; an interface's other records are best effort.
    const uint32_t addrs[5] = {n.dwIpAddr, n.dwNetmask, n.dwGateway, n.dwCurIpAddr, n.dwAddr5};
    // Zero addresses are not sent; the k-th value goes out under id kNasAddrIp + k, so this
    // array's order must follow the ids that ParseAddressRecord stores them by.
    for (int k = 0; k < 5; ++k)
      if (addrs[k]) AddAddress(pp, kNasAddrIp + k, i, addrs[k]);
    AddField(pp, kNasStrNetifText13, i, n.szText13);
    AddField(pp, kNasStrNetifName, i, n.szName);
    AddField(pp, kNasStrNetifMac, i, n.szMac);
  }

  for (int i = 0; i < 2; ++i)
    if (in.dwDns[i]) QV_TRY(AddAddress(pp, kNasAddrDns, i, in.dwDns[i]));

  if (!FieldEmpty(in.szNtpServer)) QV_TRY(AddField(pp, kNasStrNtpserver, 0, in.szNtpServer));
  if (!FieldEmpty(in.szText3)) QV_TRY(AddField(pp, kNasStrText3, 0, in.szText3));
  if (!FieldEmpty(in.szServerName)) QV_TRY(AddField(pp, kNasStrServername, 0, in.szServerName));
  if (!FieldEmpty(in.szText6)) QV_TRY(AddField(pp, kNasStrText6, 0, in.szText6));
  if (!FieldEmpty(in.szTimeZone)) QV_TRY(AddField(pp, kNasStrTimezone, 0, in.szTimeZone));
  if (!FieldEmpty(in.szDateTime)) QV_TRY(AddField(pp, kNasStrDatetime, 0, in.szDateTime));
#undef QV_TRY
  return QV_OK;
}

// Copies a String value into a text field: the text up to its NUL, which must fit with room
// for the field's own NUL. Longer values are refused and the field stays as it was.
template <size_t N>
int ParseText(char (&field)[N], const uint8_t* v, int nLength) {
  // A value longer than the field is refused before it is scanned. For char[8]: "abc" plus NUL in
  // 4 bytes copies 3 and zero-fills the rest; 8 bytes with no NUL give n = 8 and are refused
  // below; 9 bytes are refused here.
  if (size_t(nLength) > N) return QV_ETOOLONG;
  const size_t n = strnlen(reinterpret_cast<const char*>(v), size_t(nLength));
  if (n >= N) return QV_ETOOLONG;  // a value of N bytes without its NUL
  std::memset(field, 0, N);
  std::memcpy(field, v, n);
  return QV_OK;
}

uint32_t ParseAddress(const uint8_t* v) {
  // Takes the bytes in reverse order; on a little-endian host that equals a big-endian read, so 0A
  // 00 00 01 in the packet gives 0x0A000001.
  const uint8_t b[4] = {v[3], v[2], v[1], v[0]};
  uint32_t dw;
  std::memcpy(&dw, b, 4);
  return dw;
}

void ParseInteger(T_NAS_INFO& out, int id, int idx, uint32_t v) {
  // byte(n) is bits 8n to 8n+7 of the value, so byte(1) of 0x00010200 is 2.
  const auto byte = [v](int n) { return uint8_t(v >> (8 * n)); };
  // Indexed records are dropped when their index lies outside their array; every other id is
  // accepted only at index 0.
  if (id == kNasIntNetifFlags) {
    if (idx < kNasMaxNetifs) out.tNetif[idx].dwFlags = UnpackNetifFlags(v);
    return;
  }
  if (id == kNasIntDiskSize || id == kNasIntSeldisk || id == kNasIntDiskSlot) {
    if (idx >= kNasMaxDisks) return;
    if (id == kNasIntDiskSize) {
      out.tDisk[idx].dwSizeMB = v;
    } else if (id == kNasIntSeldisk) {
      out.bySelDisk[idx] = byte(0);
    } else {
      out.tDisk[idx].bySlot = byte(0);
      out.tDisk[idx].byHealth = byte(1);
    }
    return;
  }
  if (idx != 0) return;
  switch (id) {
    case kNasIntCounts:
      out.byReserved = byte(0);
      out.byDiskCount = byte(1);
      out.byNetifCount = byte(2);
      out.byLinkAggr = byte(3);
      break;
    case kNasIntWebport:
      // Low 24 bits are the port and byte 3 the HTTPS flag, as BuildAttributes packs them.
      out.dwWebPort = v & 0xFFFFFF;
      out.byHttps = byte(3);
      break;
    case kNasIntUpdatemask:
      out.dwUpdateMask = v;
      break;
    case kNasIntResult:
      // Reinterpreted as signed, so 0xFFFFFFFF reads as -1.
      out.nResult = int32_t(v);
      break;
    case kNasIntFormats:
      out.byDateFormat = byte(0);
      out.byTimeFormat = byte(1);
      break;
    case kNasIntTimemode:
      out.byTimeMode = byte(0);
      out.byNtpInterval = byte(1);
      break;
    case kNasIntPower:
      out.byPowerAction = int8_t(byte(0));
      break;
    case kNasIntMemory:
      out.dwMemoryMB = v;
      break;
    case kNasIntInitialized:
      out.byInitialized = byte(0);
      break;
    case kNasIntRaid:
      out.byRaidLevel = int8_t(byte(0));
      out.bySelDiskCount = byte(1);
      break;
    case kNasIntSleep:
      out.bySleepSupport = int8_t(byte(0));
      break;
    default:
      break;  // ids 15-22 and unknown ids are never produced
  }
}

void ParseAddressRecord(T_NAS_INFO& out, int id, int idx, uint32_t dw) {
  if (id == kNasAddrDns) {
    if (idx < 2) out.dwDns[idx] = dw;
    return;
  }
  // Ids outside the interface address range and indexes past kNasMaxNetifs are ignored; an id in
  // range that no case below matches lands in dwAddr5.
  if (id < kNasAddrIp || id > kNasAddr5 || idx >= kNasMaxNetifs) return;
  // Assigned member by member: the record is packed and may lie at any address, so a
  // pointer to one of its words would be a misaligned pointer.
  T_NAS_NETIF& n = out.tNetif[idx];
  switch (id) {
    case kNasAddrIp:
      n.dwIpAddr = dw;
      break;
    case kNasAddrNetmask:
      n.dwNetmask = dw;
      break;
    case kNasAddrGateway:
      n.dwGateway = dw;
      break;
    case kNasAddrCurip:
      n.dwCurIpAddr = dw;
      break;
    default:
      n.dwAddr5 = dw;
      break;
  }
}

// Unknown ids and nonzero indexes of single fields are ignored, and ParseText's result is not
// checked, so a value too long for its field is skipped and the field keeps what it had (empty
// unless an earlier record set it).
void ParseString(T_NAS_INFO& out, int id, int idx, const uint8_t* v, int len) {
  if (id == kNasStrNetifText13 || id == kNasStrNetifName || id == kNasStrNetifMac) {
    if (idx >= kNasMaxNetifs) return;
    T_NAS_NETIF& n = out.tNetif[idx];
    if (id == kNasStrNetifText13) ParseText(n.szText13, v, len);
    if (id == kNasStrNetifName) ParseText(n.szName, v, len);
    if (id == kNasStrNetifMac) ParseText(n.szMac, v, len);
    return;
  }
  if (id == kNasStrDiskModel) {
    if (idx < kNasMaxDisks) ParseText(out.tDisk[idx].szModel, v, len);
    return;
  }
  if (idx != 0) return;
  switch (id) {
    case kNasStrModel:
      ParseText(out.szModel, v, len);
      break;
    case kNasStrHostid:
      ParseText(out.szHostId, v, len);
      break;
    case kNasStrText3:
      ParseText(out.szText3, v, len);
      break;
    case kNasStrFwversion:
      ParseText(out.szFwVersion, v, len);
      break;
    case kNasStrServername:
      ParseText(out.szServerName, v, len);
      break;
    case kNasStrText6:
      ParseText(out.szText6, v, len);
      break;
    case kNasStrDatetime:
      ParseText(out.szDateTime, v, len);
      break;
    case kNasStrTimezone:
      ParseText(out.szTimeZone, v, len);
      break;
    case kNasStrUser:
      ParseText(out.szUser, v, len);
      break;
    case kNasStrPassword:
      ParseText(out.szPassword, v, len);
      break;
    case kNasStrNewpassword:
      ParseText(out.szNewPassword, v, len);
      break;
    case kNasStrNtpserver:
      ParseText(out.szNtpServer, v, len);
      break;
    case kNasStrGwnetif:
      ParseText(out.szGwNetif, v, len);
      break;
    case kNasStrCpu:
      ParseText(out.szCpu, v, len);
      break;
    case kNasStrUptime:
      ParseText(out.szUptime, v, len);
      break;
    case kNasStrClientip:
      ParseText(out.szClientIp, v, len);
      break;
    case kNasStrGateway:
      ParseText(out.szGateway, v, len);
      break;
    case kNasStrSerial:
      ParseText(out.szSerial, v, len);
      break;
    default:
      break;
  }
}

}  // namespace

// Keeps bits 0-11, moves bits 14-29 down to 12-27 and bits 12-13 up to 28-29; bits 30-31 are
// dropped. Bit 12 (0x1000) becomes 0x10000000.
uint32_t PackNetifFlags(uint32_t f) {
  return (f & 0xFFF) | ((f >> 14) & 0xFFFF) << 12 | ((f >> 12) & 0x3) << 28;
}

// The inverse of PackNetifFlags: 0x10000000 gives back 0x1000; bits 30-31 of the original are not
// restored.
uint32_t UnpackNetifFlags(uint32_t w) {
  return (w & 0xFFF) | ((w >> 12) & 0xFFFF) << 14 | ((w >> 28) & 0x3) << 12;
}

int BuildPacket(uint8_t** ppPacket, int nBufSize, const T_NAS_INFO* pInfo) {
  if (ppPacket == nullptr || pInfo == nullptr || nBufSize < 0) return QV_EINVAL;
  const T_NAS_INFO& in = *pInfo;
  // Counts above the arrays would make the loops in BuildAttributes read past tDisk or tNetif.
  if (in.byDiskCount > kNasMaxDisks || in.byNetifCount > kNasMaxNetifs) return QV_EINVAL;
  if (in.byCommand == kNasCmdRequest && in.dwUpdateMask == 0) return QV_EINVAL;
  // The selected disks are read only for a volume; more than the 16 slots would read past them.
  if (in.byRaidLevel >= 0 && in.bySelDiskCount > sizeof in.bySelDisk) return QV_EINVAL;
  // Attributes are added only after InitPacket succeeds; its error is returned as it is.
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
  // Every field starts at zero, so anything the packet does not carry reads as zero, including
  // signed settings, which then read as 0 rather than negative.
  std::memset(&out, 0, sizeof out);
  out.byCommand = pPacket[kPktOffCommand];

  int nRecords = 0;
  int off = kPacketHeaderSize;
  // Each record is a 4-byte head (kind, id, index, value length) and a value padded to a multiple
  // of 4: length 5 takes 4 + 8 = 12 bytes, length 0 takes 4. Fewer than 4 bytes left end the walk.
  for (int left = nLength - kPacketHeaderSize; left >= 4;) {
    const uint8_t* rec = pPacket + off;
    const int len = rec[3];
    const int size = 4 + ((len + 3) & ~3);
    if (size > left) break;  // a record claiming more than remains ends the walk
    // Every record walked is counted, also those skipped below for a wrong length or an unknown
    // kind.
    ++nRecords;
    const uint8_t* v = rec + 4;
    switch (rec[0]) {
      case kAttrInteger:
        // Integer and address values are used only with a length of exactly 4.
        if (len == 4) ParseInteger(out, rec[1], rec[2], LoadBe32(v));
        break;
      case kAttrAddress:
        if (len == 4) ParseAddressRecord(out, rec[1], rec[2], ParseAddress(v));
        break;
      case kAttrString:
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
