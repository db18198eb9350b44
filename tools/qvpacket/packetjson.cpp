// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/qvpacket/packetjson.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/textfield.h"

namespace quorvix::qvpacket {

namespace {

// The kind decides how a field's bytes are shown in JSON and read back from it.
enum class Kind { kU8, kI8, kU32, kI32, kText, kAddr };

// Describes one struct member by its JSON name, its byte offset in the struct and its size in
// bytes.
struct Field {
  const char* name;
  size_t off;
  Kind kind;
  size_t size;
};

// Stringising the member name makes each JSON key exactly the struct member's name.
#define QV_FIELD(type, member, kind)                                  \
  Field {                                                             \
#member, offsetof(type, member), Kind::kind, sizeof(type::member) \
  }

// Scalars and texts of T_NAS_INFO; the sub-records and small arrays are handled apart.
const std::vector<Field>& InfoFields() {
  // Built once on first use; lookups search this list by name.
  static const std::vector<Field> f = {
      QV_FIELD(T_NAS_INFO, byCommand, kU8),      QV_FIELD(T_NAS_INFO, byReserved, kU8),
      QV_FIELD(T_NAS_INFO, byDiskCount, kU8),    QV_FIELD(T_NAS_INFO, byNetifCount, kU8),
      QV_FIELD(T_NAS_INFO, byLinkAggr, kU8),     QV_FIELD(T_NAS_INFO, byHttps, kU8),
      QV_FIELD(T_NAS_INFO, byDateFormat, kU8),   QV_FIELD(T_NAS_INFO, byTimeFormat, kU8),
      QV_FIELD(T_NAS_INFO, byTimeMode, kU8),     QV_FIELD(T_NAS_INFO, byNtpInterval, kU8),
      QV_FIELD(T_NAS_INFO, byPowerAction, kI8),  QV_FIELD(T_NAS_INFO, byRaidLevel, kI8),
      QV_FIELD(T_NAS_INFO, bySelDiskCount, kU8), QV_FIELD(T_NAS_INFO, byInitialized, kU8),
      QV_FIELD(T_NAS_INFO, bySleepSupport, kI8), QV_FIELD(T_NAS_INFO, dwWebPort, kU32),
      QV_FIELD(T_NAS_INFO, dwUpdateMask, kU32),  QV_FIELD(T_NAS_INFO, dwMemoryMB, kU32),
      QV_FIELD(T_NAS_INFO, nResult, kI32),       QV_FIELD(T_NAS_INFO, szModel, kText),
      QV_FIELD(T_NAS_INFO, szHostId, kText),     QV_FIELD(T_NAS_INFO, szFwVersion, kText),
      QV_FIELD(T_NAS_INFO, szText3, kText),      QV_FIELD(T_NAS_INFO, szServerName, kText),
      QV_FIELD(T_NAS_INFO, szText6, kText),      QV_FIELD(T_NAS_INFO, szTimeZone, kText),
      QV_FIELD(T_NAS_INFO, szDateTime, kText),   QV_FIELD(T_NAS_INFO, szUser, kText),
      QV_FIELD(T_NAS_INFO, szPassword, kText),   QV_FIELD(T_NAS_INFO, szNewPassword, kText),
      QV_FIELD(T_NAS_INFO, szNtpServer, kText),  QV_FIELD(T_NAS_INFO, szGwNetif, kText),
      QV_FIELD(T_NAS_INFO, szGateway, kText),    QV_FIELD(T_NAS_INFO, szCpu, kText),
      QV_FIELD(T_NAS_INFO, szUptime, kText),     QV_FIELD(T_NAS_INFO, szClientIp, kText),
      QV_FIELD(T_NAS_INFO, szSerial, kText),
  };
  return f;
}

const std::vector<Field>& DiskFields() {
  static const std::vector<Field> f = {
      QV_FIELD(T_NAS_DISK, bySlot, kU8),
      QV_FIELD(T_NAS_DISK, byHealth, kU8),
      QV_FIELD(T_NAS_DISK, dwSizeMB, kU32),
      QV_FIELD(T_NAS_DISK, szModel, kText),
  };
  return f;
}

const std::vector<Field>& NetifFields() {
  static const std::vector<Field> f = {
      QV_FIELD(T_NAS_NETIF, dwFlags, kU32),      QV_FIELD(T_NAS_NETIF, dwIpAddr, kAddr),
      QV_FIELD(T_NAS_NETIF, dwNetmask, kAddr),   QV_FIELD(T_NAS_NETIF, dwGateway, kAddr),
      QV_FIELD(T_NAS_NETIF, dwCurIpAddr, kAddr), QV_FIELD(T_NAS_NETIF, dwAddr5, kAddr),
      QV_FIELD(T_NAS_NETIF, szText13, kText),    QV_FIELD(T_NAS_NETIF, szName, kText),
      QV_FIELD(T_NAS_NETIF, szMac, kText),
  };
  return f;
}
#undef QV_FIELD

// memcpy reads fields that may be unaligned and keeps host byte order.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

std::string DottedText(uint32_t dwAddr) {
  in_addr a{};
  a.s_addr = dwAddr;
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &a, text, sizeof text);
}

// A field whose bytes are all zero counts as unset and is left out of the JSON.
bool IsSet(const uint8_t* base, const Field& f) {
  for (size_t i = 0; i < f.size; ++i)
    if (base[f.off + i] != 0) return true;
  return false;
}

// kI8 and kI32 reinterpret the bytes as signed: the byte 0xFF gives -1. Text is read only within
// the field's size.
Json::Value FieldValue(const uint8_t* base, const Field& f) {
  const uint8_t* p = base + f.off;
  switch (f.kind) {
    case Kind::kU8:
      return Json::UInt(*p);
    case Kind::kI8:
      return Json::Int(int8_t(*p));
    case Kind::kU32:
      return Json::UInt(Load32(p));
    case Kind::kI32:
      return Json::Int(int32_t(Load32(p)));
    case Kind::kAddr:
      return DottedText(Load32(p));
    case Kind::kText:
      return std::string(ReadTextField(reinterpret_cast<const char*>(p), f.size));
  }
  return Json::Value();
}

Json::Value RecordToJson(const uint8_t* base, const std::vector<Field>& fields) {
  Json::Value obj(Json::objectValue);
  for (const Field& f : fields)
    if (IsSet(base, f)) obj[f.name] = FieldValue(base, f);
  return obj;
}

// Entries up to the count, or further when a later entry holds data, so that nothing parsed
// stays hidden.
template <typename T>
int ShownEntries(const T* entries, int nMax, int nCount) {
  // The count is capped at nMax, then the loop scans back from the last slot for non-zero bytes.
  // Example: nMax 8, count 2, slot 5 non-zero gives 6, so the empty slots 2 to 4 are shown as
  // well.
  int n = std::min(nCount, nMax);
  for (int i = nMax - 1; i >= n; --i) {
    const auto* b = reinterpret_cast<const uint8_t*>(&entries[i]);
    for (size_t k = 0; k < sizeof(T); ++k) {
      if (b[k] != 0) return i + 1;
    }
  }
  return n;
}

// Whether the plain packet carries an Integer record with this id.
bool HasInteger(const uint8_t* pPacket, int nId) {
  // A null packet counts as having none of these records, so InfoToJson then hides the three
  // signed fields.
  if (pPacket == nullptr) return false;
  const int nLength = PacketLength(pPacket);
  for (int off = kPacketHeaderSize; off + 4 <= nLength;) {
    // Each record has a 4-byte head whose byte 3 is the payload length, padded up to a multiple of
    // 4. A payload of 4 makes an 8-byte record; a payload of 5 makes a 12-byte record.
    const int size = 4 + ((pPacket[off + 3] + 3) & ~3);
    // Stops at a record that would run past the packet's length.
    if (off + size > nLength) break;
    // A match needs the Integer type, this id in byte 1 and a 4-byte payload.
    if (pPacket[off] == kAttrInteger && pPacket[off + 1] == nId && pPacket[off + 3] == 4) return true;
    off += size;
  }
  return false;
}

bool Fail(std::string* pWhy, const std::string& text) {
  *pWhy = text;
  return false;
}

bool ReadField(const Json::Value& v, const Field& f, uint8_t* base, const std::string& where,
               std::string* pWhy) {
  uint8_t* p = base + f.off;
  const std::string name = where + f.name;
  auto integer = [&](long long lo, long long hi, long long* out) {
    // isIntegral rejects values such as 3.5, and isInt64 rejects integers too large for int64,
    // before the range is compared.
    if (!v.isIntegral() || !v.isInt64() || v.asInt64() < lo || v.asInt64() > hi) {
      return Fail(pWhy, "member '" + name + "' must be an integer from " + std::to_string(lo) + " to " +
                            std::to_string(hi));
    }
    *out = v.asInt64();
    return true;
  };
  long long n = 0;
  switch (f.kind) {
    case Kind::kU8:
      if (!integer(0, 255, &n)) return false;
      *p = uint8_t(n);
      return true;
    case Kind::kI8:
      if (!integer(-128, 127, &n)) return false;
      *p = uint8_t(int8_t(n));
      return true;
    case Kind::kU32:
      if (!integer(0, 0xFFFFFFFFll, &n)) return false;
      Store32(p, uint32_t(n));
      return true;
    case Kind::kI32:
      if (!integer(INT32_MIN, INT32_MAX, &n)) return false;
      Store32(p, uint32_t(int32_t(n)));
      return true;
    case Kind::kAddr: {
      in_addr a{};
      if (!v.isString() || inet_pton(AF_INET, v.asCString(), &a) != 1)
        return Fail(pWhy, "member '" + name + "' must be a dotted IPv4 address");
      // s_addr is stored as it is, which makes reading here the mirror of DottedText.
      Store32(p, a.s_addr);
      return true;
    }
    case Kind::kText: {
      if (!v.isString()) return Fail(pWhy, "member '" + name + "' must be a string");
      const std::string s = v.asString();
      if (s.find('\0') != std::string::npos) return Fail(pWhy, "member '" + name + "' contains a NUL");
      // One byte is kept for the terminating NUL: a 32-byte field takes at most 31 bytes. The
      // memset clears anything left from an earlier value.
      if (s.size() > f.size - 1)
        return Fail(pWhy, "member '" + name + "' is longer than " + std::to_string(f.size - 1) + " bytes");
      std::memset(p, 0, f.size);
      std::memcpy(p, s.data(), s.size());
      return true;
    }
  }
  return false;
}

// Every JSON member must name a field; fields not given keep their current bytes. where prefixes
// the names in messages, as in "tDisk[0].szModel".
bool ReadRecord(const Json::Value& obj, const std::vector<Field>& fields, uint8_t* base,
                const std::string& where, std::string* pWhy) {
  if (!obj.isObject()) return Fail(pWhy, "'" + where + "' must be an object");
  for (const std::string& member : obj.getMemberNames()) {
    const Field* found = nullptr;
    for (const Field& f : fields)
      if (member == f.name) found = &f;
    if (found == nullptr) return Fail(pWhy, "unknown member '" + where + member + "'");
    if (!ReadField(obj[member], *found, base, where, pWhy)) return false;
  }
  return true;
}

// Checks only that the value is an array and how long it is; the entries are checked by the
// caller.
bool ReadArray(const Json::Value& v, const char* name, unsigned nMax, std::string* pWhy) {
  if (!v.isArray()) return Fail(pWhy, std::string("member '") + name + "' must be an array");
  if (v.size() > nMax)
    return Fail(pWhy,
                std::string("member '") + name + "' has more than " + std::to_string(nMax) + " entries");
  return true;
}

}  // namespace

// byCommand is always shown, even when zero. The three signed fields are shown only if the plain
// packet carried their Integer record, so -1 left by absence is hidden while a carried 0 is shown.
Json::Value InfoToJson(const T_NAS_INFO& info, const uint8_t* pPlainPacket) {
  const auto* base = reinterpret_cast<const uint8_t*>(&info);
  Json::Value out(Json::objectValue);
  for (const Field& f : InfoFields()) {
    bool bShow = IsSet(base, f);
    if (std::string_view(f.name) == "byCommand") bShow = true;
    if (std::string_view(f.name) == "byPowerAction") bShow = HasInteger(pPlainPacket, kNasIntPower);
    if (std::string_view(f.name) == "byRaidLevel") bShow = HasInteger(pPlainPacket, kNasIntRaid);
    if (std::string_view(f.name) == "bySleepSupport") bShow = HasInteger(pPlainPacket, kNasIntSleep);
    if (bShow) out[f.name] = FieldValue(base, f);
  }
  const int nDisks = ShownEntries(info.tDisk, kNasMaxDisks, info.byDiskCount);
  for (int i = 0; i < nDisks; ++i)
    out["tDisk"][i] = RecordToJson(reinterpret_cast<const uint8_t*>(&info.tDisk[i]), DiskFields());
  const int nNetifs = ShownEntries(info.tNetif, kNasMaxNetifs, info.byNetifCount);
  for (int i = 0; i < nNetifs; ++i)
    out["tNetif"][i] = RecordToJson(reinterpret_cast<const uint8_t*>(&info.tNetif[i]), NetifFields());
  const int nSel = ShownEntries(info.bySelDisk, 16, info.bySelDiskCount);
  for (int i = 0; i < nSel; ++i) out["bySelDisk"][i] = Json::UInt(info.bySelDisk[i]);
  if (info.dwDns[0] || info.dwDns[1]) {
    out["dwDns"][0] = DottedText(info.dwDns[0]);
    if (info.dwDns[1]) out["dwDns"][1] = DottedText(info.dwDns[1]);
  }
  return out;
}

// The record is cleared and the three signed fields set to -1, the same values a packet without
// their records leaves.
bool JsonToInfo(const Json::Value& v, T_NAS_INFO* pInfo, std::string* pWhy) {
  if (!v.isObject()) return Fail(pWhy, "the JSON must be an object of T_NAS_INFO members");
  T_NAS_INFO& in = *pInfo;
  std::memset(&in, 0, sizeof in);
  in.byPowerAction = in.byRaidLevel = in.bySleepSupport = -1;
  auto* base = reinterpret_cast<uint8_t*>(&in);
  for (const std::string& member : v.getMemberNames()) {
    const Json::Value& m = v[member];
    if (member == "tDisk") {
      if (!ReadArray(m, "tDisk", kNasMaxDisks, pWhy)) return false;
      // Slots after the given entries stay zero.
      for (unsigned i = 0; i < m.size(); ++i)
        if (!ReadRecord(m[i], DiskFields(), reinterpret_cast<uint8_t*>(&in.tDisk[i]),
                        "tDisk[" + std::to_string(i) + "].", pWhy))
          return false;
      continue;
    }
    if (member == "tNetif") {
      if (!ReadArray(m, "tNetif", kNasMaxNetifs, pWhy)) return false;
      for (unsigned i = 0; i < m.size(); ++i)
        if (!ReadRecord(m[i], NetifFields(), reinterpret_cast<uint8_t*>(&in.tNetif[i]),
                        "tNetif[" + std::to_string(i) + "].", pWhy))
          return false;
      continue;
    }
    if (member == "bySelDisk" || member == "dwDns") {
      const bool bSel = member == "bySelDisk";
      if (!ReadArray(m, member.c_str(), bSel ? 16 : 2, pWhy)) return false;
      for (unsigned i = 0; i < m.size(); ++i) {
        // A one-element field is built per index, at offset plus i for bySelDisk and plus 4 × i
        // for dwDns. The empty prefix makes messages name just the member.
        const Field f = bSel ? Field{"bySelDisk", offsetof(T_NAS_INFO, bySelDisk) + i, Kind::kU8, 1}
                             : Field{"dwDns", offsetof(T_NAS_INFO, dwDns) + 4 * i, Kind::kAddr, 4};
        if (!ReadField(m[i], f, base, "", pWhy)) return false;
      }
      continue;
    }
    const Field* found = nullptr;
    for (const Field& f : InfoFields())
      if (member == f.name) found = &f;
    if (found == nullptr) return Fail(pWhy, "unknown member '" + member + "'");
    if (!ReadField(m, *found, base, "", pWhy)) return false;
  }
  // A count is taken from its array's length only when the JSON does not give the count itself:
  // three tDisk entries with no byDiskCount give 3. A given count is kept even if it differs from
  // the array.
  if (!v.isMember("byDiskCount") && v.isMember("tDisk")) in.byDiskCount = uint8_t(v["tDisk"].size());
  if (!v.isMember("byNetifCount") && v.isMember("tNetif")) in.byNetifCount = uint8_t(v["tNetif"].size());
  if (!v.isMember("bySelDiskCount") && v.isMember("bySelDisk"))
    in.bySelDiskCount = uint8_t(v["bySelDisk"].size());
  return true;
}

}  // namespace quorvix::qvpacket
