// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/fleetfile.h"

#include <arpa/inet.h>
#include <json/reader.h>
#include <json/writer.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "protocol/textfield.h"
#include "tools/nas-sim/onlinelists.h"

// This is the text of the built-in fleet, parsed by DefaultFleet and returned raw by
// DefaultFleetText.
extern const char kNasSimDefaultFleet[];  // generated from fleets/default.json

namespace quorvix::nassim {
namespace {

// The factory account of a server that was never initialised; the console's initialisation
// wizard logs in with it.
constexpr char kFactoryUser[] = "admin";
constexpr char kFactoryPassword[] = "tepok";
// This admin password is given to an initialised server whose fleet entry names no admin password.
constexpr char kDefaultAdminPassword[] = "admin";

// The index of a kind name is the kind stored in the low four bits of an interface's dwFlags. Step
// names are indexed by their step value, and index 0 (no step) has no name.
constexpr const char* kKindNames[] = {"lan", "lagg", "third"};
constexpr const char* kStepNames[] = {nullptr, "volume", "account", "network", "datetime"};

// Member and Element build the error paths callers show, such as "servers[2].interfaces[0].mac".
std::string Member(const std::string& where, const char* name) {
  return where + "." + name;
}
std::string Element(const std::string& where, size_t i) {
  return where + "[" + std::to_string(i) + "]";
}

// Fail always returns false, so parsers can write return Fail(...). pWhy may be null.
bool Fail(std::string* pWhy, const std::string& where, const std::string& what) {
  if (pWhy) *pWhy = where + ": " + what;
  return false;
}

// This gives the "found ..." part of type errors. Every integer and real kind reads as "a number".
const char* TypeName(const Json::Value& v) {
  switch (v.type()) {
    case Json::nullValue:
      return "null";
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      return "a number";
    case Json::stringValue:
      return "a text";
    case Json::booleanValue:
      return "true or false";
    case Json::arrayValue:
      return "an array";
    case Json::objectValue:
      return "an object";
  }
  return "something else";
}

// v must be an object whose members are all among `allowed`; a misspelt member would
// otherwise be ignored silently.
bool CheckObject(const Json::Value& v, const std::string& where, std::initializer_list<const char*> allowed,
                 std::string* pWhy) {
  if (!v.isObject()) return Fail(pWhy, where, std::string("expected an object, found ") + TypeName(v));
  for (const std::string& name : v.getMemberNames()) {
    const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; });
    if (!known) {
      std::string list;
      // The allowed names are listed in the order given, to help correct a misspelling.
      for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
      return Fail(pWhy, Member(where, name.c_str()), "unknown member (known: " + list + ")");
    }
  }
  return true;
}

// A text member of at most nMaxBytes bytes of UTF-8. Absent: *pOut is left as it is, unless
// the member is required.
bool GetText(const Json::Value& obj, const std::string& where, const char* name, size_t nMaxBytes,
             bool bRequired, std::string* pOut, std::string* pWhy) {
  // An optional member that is absent leaves *pOut unchanged. A required one must be present and
  // non-empty. Callers filling fixed char arrays pass the array size minus 1, which leaves room
  // for the terminating zero.
  const std::string path = Member(where, name);
  if (!obj.isMember(name)) return bRequired ? Fail(pWhy, path, "missing") : true;
  const Json::Value& v = obj[name];
  if (!v.isString()) return Fail(pWhy, path, std::string("expected a text, found ") + TypeName(v));
  std::string text = v.asString();
  if (!ValidUtf8Text(text)) return Fail(pWhy, path, "not valid UTF-8 text (or holds control characters)");
  // The limit counts bytes, not characters: "é" uses 2 of them.
  if (text.size() > nMaxBytes)
    return Fail(pWhy, path,
                "\"" + text + "\" is " + std::to_string(text.size()) + " bytes long; at most " +
                    std::to_string(nMaxBytes) + " fit");
  if (bRequired && text.empty()) return Fail(pWhy, path, "must not be empty");
  *pOut = std::move(text);
  return true;
}

bool GetInt(const Json::Value& obj, const std::string& where, const char* name, long long llMin,
            long long llMax, bool bRequired, long long* pOut, std::string* pWhy) {
  const std::string path = Member(where, name);
  if (!obj.isMember(name)) return bRequired ? Fail(pWhy, path, "missing") : true;
  const Json::Value& v = obj[name];
  // isInt64 refuses texts, booleans, fractions such as 3.5, and numbers outside the 64-bit range.
  if (!v.isInt64()) return Fail(pWhy, path, std::string("expected a whole number, found ") + TypeName(v));
  const long long n = v.asInt64();
  if (n < llMin || n > llMax)
    return Fail(
        pWhy, path,
        std::to_string(n) + " is out of range " + std::to_string(llMin) + ".." + std::to_string(llMax));
  *pOut = n;
  return true;
}

template <typename T>
bool GetIntAs(const Json::Value& obj, const std::string& where, const char* name, long long llMin,
              long long llMax, bool bRequired, T* pOut, std::string* pWhy) {
  // The current *pOut is the default, so an absent member keeps it. The range is checked on the
  // long long before narrowing to T.
  long long n = static_cast<long long>(*pOut);
  if (!GetInt(obj, where, name, llMin, llMax, bRequired, &n, pWhy)) return false;
  *pOut = static_cast<T>(n);
  return true;
}

bool GetBool(const Json::Value& obj, const std::string& where, const char* name, bool* pOut,
             std::string* pWhy) {
  // An absent boolean keeps its default. No boolean member is required.
  if (!obj.isMember(name)) return true;
  const Json::Value& v = obj[name];
  if (!v.isBool())
    return Fail(pWhy, Member(where, name), std::string("expected true or false, found ") + TypeName(v));
  *pOut = v.asBool();
  return true;
}

bool GetAddr(const Json::Value& obj, const std::string& where, const char* name, uint32_t* pOut,
             std::string* pWhy) {
  std::string text;
  // An absent address leaves *pOut as it was. A present one is a text of at most 15 characters in
  // dotted form.
  if (!obj.isMember(name)) return true;
  if (!GetText(obj, where, name, 15, false, &text, pWhy)) return false;
  if (!ParseIpv4(text, pOut))
    return Fail(pWhy, Member(where, name), "\"" + text + "\" is not a dotted IPv4 address");
  return true;
}

bool GetArray(const Json::Value& obj, const std::string& where, const char* name, size_t nMax,
              const Json::Value** ppOut, std::string* pWhy) {
  *ppOut = nullptr;
  if (!obj.isMember(name)) return true;
  const Json::Value& v = obj[name];
  if (!v.isArray())
    return Fail(pWhy, Member(where, name), std::string("expected an array, found ") + TypeName(v));
  if (v.size() > nMax)
    return Fail(pWhy, Member(where, name),
                std::to_string(v.size()) + " entries; at most " + std::to_string(nMax) + " are possible");
  *ppOut = &v;
  return true;
}

// nPerKind holds how many interfaces of each kind came before this one and gives the default
// number. The second "lan" entry, for example, defaults to number 1 and name LAN2.
bool ParseInterface(const Json::Value& v, const std::string& where, int nPosition, const int nPerKind[3],
                    const std::string& strHostId, T_NAS_NETIF* pOut, int* pKind, std::string* pWhy) {
  if (!CheckObject(
          v, where,
          {"name", "kind", "number", "mac", "dhcp", "address", "netmask", "gateway", "link", "bondingMode"},
          pWhy))
    return false;
  std::string kind = "lan";
  if (!GetText(v, where, "kind", 8, false, &kind, pWhy)) return false;
  int nKind = -1;
  for (int k = 0; k < 3; ++k)
    if (kind == kKindNames[k]) nKind = k;
  if (nKind < 0) return Fail(pWhy, Member(where, "kind"), "\"" + kind + "\" is not one of lan, lagg, third");
  int nNumber = nPerKind[nKind];
  if (!GetIntAs(v, where, "number", 0, 15, false, &nNumber, pWhy)) return false;

  std::string name;
  if (nKind == 0) name = "LAN" + std::to_string(nNumber + 1);
  if (nKind == 1) name = "LAGG" + std::to_string(nNumber + 1);
  // Only a "third" interface must name itself, since lan and lagg already have a generated default
  // name.
  if (!GetText(v, where, "name", sizeof pOut->szName - 1, nKind == 2 && name.empty(), &name, pWhy))
    return false;
  // An explicit "" passes GetText (not required for lan or lagg) and is caught here.
  if (name.empty()) return Fail(pWhy, Member(where, "name"), "must not be empty");

  // By default an interface's MAC is the host id with its last byte counted up per position.
  std::string mac = strHostId;
  // Position 0 keeps the host id as its MAC. Later positions add their position to the last byte,
  // characters 15 and 16, modulo 256. So host ...:01 gives ...:03 at position 2, and ...:FE gives
  // ...:00.
  if (nPosition > 0 && ValidMacText(mac)) {
    const unsigned last = unsigned(std::strtoul(mac.substr(15).c_str(), nullptr, 16));
    char text[4];
    std::snprintf(text, sizeof text, "%02X", (last + unsigned(nPosition)) & 0xFF);
    mac.replace(15, 2, text);
  }
  if (!GetText(v, where, "mac", 17, false, &mac, pWhy)) return false;
  if (!ValidMacText(mac))
    return Fail(pWhy, Member(where, "mac"), "\"" + mac + "\" is not a MAC address like 02:51:56:00:00:01");

  bool bDhcp = true, bLink = true;
  int nBonding = 0;
  if (!GetBool(v, where, "dhcp", &bDhcp, pWhy) || !GetBool(v, where, "link", &bLink, pWhy)) return false;
  if (!GetIntAs(v, where, "bondingMode", 0, 6, false, &nBonding, pWhy)) return false;

  // The struct is cleared only after all members except the addresses are read into locals. The
  // addresses then go straight into it.
  std::memset(pOut, 0, sizeof *pOut);
  if (!GetAddr(v, where, "address", &pOut->dwIpAddr, pWhy) ||
      !GetAddr(v, where, "netmask", &pOut->dwNetmask, pWhy) ||
      !GetAddr(v, where, "gateway", &pOut->dwGateway, pWhy))
    return false;
  // The layout is kind in bits 0-3, number in bits 4-7, DHCP in bit 8, link in bit 12 and bonding
  // mode from bit 26, and ServerToJson decodes the same layout. A lagg with number 0, DHCP, link
  // and mode 4 gives 0x10001101.
  pOut->dwFlags = uint32_t(nKind) | uint32_t(nNumber) << 4 | uint32_t(bDhcp ? 1 : 0) << 8 |
                  uint32_t(bLink ? 1 : 0) << 12 | uint32_t(nBonding) << 26;
  CopyTextField(pOut->szName, name);
  CopyTextField(pOut->szMac, mac);
  *pKind = nKind;
  return true;
}

bool ParseDisk(const Json::Value& v, const std::string& where, int nPosition, T_NAS_DISK* pOut,
               std::string* pWhy) {
  if (!CheckObject(v, where, {"slot", "model", "sizeMB", "healthy"}, pWhy)) return false;
  // A disk's slot defaults to its position in the array.
  int nSlot = nPosition;
  long long llSize = 0;
  std::string model;
  bool bHealthy = true;
  if (!GetIntAs(v, where, "slot", 0, kNasMaxDisks - 1, false, &nSlot, pWhy)) return false;
  if (!GetText(v, where, "model", sizeof pOut->szModel - 1, true, &model, pWhy)) return false;
  // The size is limited to the range of the 32-bit dwSizeMB field.
  if (!GetInt(v, where, "sizeMB", 1, std::numeric_limits<uint32_t>::max(), true, &llSize, pWhy)) return false;
  if (!GetBool(v, where, "healthy", &bHealthy, pWhy)) return false;
  std::memset(pOut, 0, sizeof *pOut);
  pOut->bySlot = uint8_t(nSlot);
  // Health 1 means healthy, and ServerToJson reads only 1 back as healthy.
  pOut->byHealth = bHealthy ? 1 : 2;
  pOut->dwSizeMB = uint32_t(llSize);
  CopyTextField(pOut->szModel, model);
  return true;
}

bool ParseAccount(const Json::Value& v, const std::string& where, T_SIM_ACCOUNT* pOut, std::string* pWhy) {
  if (!CheckObject(v, where, {"user", "password"}, pWhy)) return false;
  // An absent password leaves strPassword as it was, so the admin keeps the default set before
  // ParseAccount is called.
  if (!GetText(v, where, "user", sizeof T_NAS_INFO::szUser - 1, true, &pOut->strUser, pWhy)) return false;
  if (!GetText(v, where, "password", sizeof T_NAS_INFO::szPassword - 1, false, &pOut->strPassword, pWhy))
    return false;
  return true;
}

bool ParseBehaviour(const Json::Value& v, const std::string& where, T_SIM_BEHAVIOUR* pOut,
                    std::string* pWhy) {
  if (!CheckObject(v, where,
                   {"answerDelayMs", "silent", "refuseChanges", "refuseResult", "blockedClients",
                    "failInitAtStep", "withdrawOnShutdown", "bootMs", "initStepMs", "failFirmwareUpdate",
                    "firmwareProgress", "portalDelayMs", "onlineServiceDown"},
                   pWhy))
    return false;
  T_SIM_BEHAVIOUR& b = *pOut;
  // Every behaviour member is optional, and the values already in *pOut are the defaults.
  if (!GetIntAs(v, where, "answerDelayMs", 0, 60000, false, &b.nAnswerDelayMs, pWhy) ||
      !GetBool(v, where, "silent", &b.bSilent, pWhy) ||
      !GetBool(v, where, "refuseChanges", &b.bRefuseChanges, pWhy) ||
      !GetIntAs(v, where, "refuseResult", std::numeric_limits<int32_t>::min(),
                std::numeric_limits<int32_t>::max(), false, &b.nRefuseResult, pWhy) ||
      !GetBool(v, where, "withdrawOnShutdown", &b.bWithdrawOnShutdown, pWhy) ||
      !GetIntAs(v, where, "bootMs", 0, 600000, false, &b.nBootMs, pWhy) ||
      !GetIntAs(v, where, "initStepMs", 0, 60000, false, &b.nInitStepMs, pWhy) ||
      !GetBool(v, where, "failFirmwareUpdate", &b.bFailFirmwareUpdate, pWhy) ||
      !GetIntAs(v, where, "portalDelayMs", 0, 60000, false, &b.nPortalDelayMs, pWhy) ||
      !GetBool(v, where, "onlineServiceDown", &b.bOnlineServiceDown, pWhy))
    return false;
  const Json::Value* pProgress = nullptr;
  if (!GetArray(v, where, "firmwareProgress", 1000, &pProgress, pWhy)) return false;
  if (pProgress) {
    // A given array replaces the default list rather than adding to it.
    b.vecFirmwareProgress.clear();
    for (Json::ArrayIndex i = 0; i < pProgress->size(); ++i) {
      const Json::Value& e = (*pProgress)[i];
      if (!e.isInt() || e.asInt() < 0 || e.asInt() > 100)
        return Fail(pWhy, Element(Member(where, "firmwareProgress"), i), "expected a whole number 0-100");
      b.vecFirmwareProgress.push_back(e.asInt());
    }
  }
  // The refusal result is checked after reading, so a default of 0 is refused as well as an
  // explicit 0.
  if (b.nRefuseResult == 0)
    return Fail(pWhy, Member(where, "refuseResult"), "a refusal must not be 0 (0 is success)");
  const Json::Value* pBlocked = nullptr;
  if (!GetArray(v, where, "blockedClients", 256, &pBlocked, pWhy)) return false;
  if (pBlocked) {
    b.vecBlockedClients.clear();
    for (Json::ArrayIndex i = 0; i < pBlocked->size(); ++i) {
      const Json::Value& e = (*pBlocked)[i];
      uint32_t addr;
      if (!e.isString() || !ParseIpv4(e.asString(), &addr))
        return Fail(pWhy, Element(Member(where, "blockedClients"), i), "expected a dotted IPv4 address");
      // Addresses are stored in the form Ipv4Text writes back.
      b.vecBlockedClients.push_back(Ipv4Text(addr));
    }
  }
  // null clears any failing step. Otherwise the value must be one of the step names, and a number
  // or an unknown text is refused.
  if (v.isMember("failInitAtStep")) {
    const Json::Value& s = v["failInitAtStep"];
    b.nFailInitAtStep = kSimStepNone;
    if (!s.isNull()) {
      const std::string text = s.isString() ? s.asString() : "";
      for (int k = kSimStepVolume; k <= kSimStepDatetime; ++k)
        if (text == kStepNames[k]) b.nFailInitAtStep = k;
      if (b.nFailInitAtStep == kSimStepNone)
        return Fail(pWhy, Member(where, "failInitAtStep"),
                    "expected null or one of volume, account, network, datetime");
    }
  }
  return true;
}

// Each listed slot must belong to a disk already in info, and no slot may appear twice.
// ServerFromJson therefore parses disks before the volume.
bool ParseVolume(const Json::Value& v, const std::string& where, const T_NAS_INFO& info, T_SIM_VOLUME* pOut,
                 std::string* pWhy) {
  if (!CheckObject(v, where, {"raidLevel", "disks"}, pWhy)) return false;
  T_SIM_VOLUME vol;
  if (!GetIntAs(v, where, "raidLevel", 0, 6, true, &vol.nRaidLevel, pWhy)) return false;
  const Json::Value* pDisks = nullptr;
  if (!GetArray(v, where, "disks", kNasMaxDisks, &pDisks, pWhy)) return false;
  if (pDisks == nullptr || pDisks->empty())
    return Fail(pWhy, Member(where, "disks"), "a volume needs at least one disk");
  for (Json::ArrayIndex i = 0; i < pDisks->size(); ++i) {
    const Json::Value& e = (*pDisks)[i];
    const std::string path = Element(Member(where, "disks"), i);
    if (!e.isInt()) return Fail(pWhy, path, "expected a disk slot number");
    const int slot = e.asInt();
    bool bFound = false;
    for (int d = 0; d < info.byDiskCount; ++d) bFound = bFound || info.tDisk[d].bySlot == slot;
    if (!bFound) return Fail(pWhy, path, "no disk in slot " + std::to_string(slot));
    if (std::count(vol.vecDiskSlots.begin(), vol.vecDiskSlots.end(), slot))
      return Fail(pWhy, path, "slot " + std::to_string(slot) + " is listed twice");
    vol.vecDiskSlots.push_back(slot);
  }
  *pOut = std::move(vol);
  return true;
}

bool ParseOnlineAccount(const Json::Value& v, const std::string& where, T_ONLINE_ACCOUNT* pOut,
                        std::string* pWhy) {
  if (!CheckObject(v, where,
                   {"email", "password", "passwordMd5", "firstName", "lastName", "country", "use",
                    "newsSubscribe", "language", "userId"},
                   pWhy))
    return false;
  T_ONLINE_ACCOUNT a;
  // Here an e-mail only needs an '@'. The stricter ValidEmail applies when CAccountStore::Register
  // is used.
  if (!GetText(v, where, "email", 254, true, &a.strEmail, pWhy)) return false;
  if (a.strEmail.find('@') == std::string::npos)
    return Fail(pWhy, Member(where, "email"), "\"" + a.strEmail + "\" is not an e-mail address");
  std::string password;
  if (!GetText(v, where, "password", 63, false, &password, pWhy)) return false;
  if (!GetText(v, where, "passwordMd5", 32, false, &a.strPasswordMd5, pWhy)) return false;
  // The member tests compare presence, so giving both or neither fails.
  if (v.isMember("password") == v.isMember("passwordMd5"))
    return Fail(pWhy, where, "give exactly one of password and passwordMd5");
  // A plain password is hashed to lower-case hex. A given digest must already be lower case to
  // pass the check below.
  if (v.isMember("password")) a.strPasswordMd5 = Md5Hex(password);
  if (a.strPasswordMd5.size() != 32 ||
      a.strPasswordMd5.find_first_not_of("0123456789abcdef") != std::string::npos)
    return Fail(pWhy, Member(where, "passwordMd5"), "expected 32 lower-case hexadecimal digits");
  if (!GetText(v, where, "firstName", 63, false, &a.strFirstName, pWhy) ||
      !GetText(v, where, "lastName", 63, false, &a.strLastName, pWhy) ||
      !GetIntAs(v, where, "country", 1, (long long)OnlineCountries().size(), false, &a.nCountry, pWhy) ||
      !GetIntAs(v, where, "use", 1, (long long)OnlineUses().size(), false, &a.nUse, pWhy) ||
      !GetBool(v, where, "newsSubscribe", &a.bNews, pWhy) ||
      !GetText(v, where, "language", 7, false, &a.strLanguage, pWhy) ||
      !GetIntAs(v, where, "userId", 0, std::numeric_limits<int32_t>::max(), false, &a.nUserId, pWhy))
    return false;
  *pOut = std::move(a);
  return true;
}

// An address of 0 means unset and becomes null. ServerToJson then drops such members.
Json::Value AddrJson(uint32_t dwAddr) {
  return dwAddr == 0 ? Json::Value(Json::nullValue) : Json::Value(Ipv4Text(dwAddr));
}

}  // namespace

// The text must be well-formed UTF-8 without control characters. "é" (C3 A9) gives a lead of 3 and
// a code point (3 << 6) | 0x29 = 0xE9, which is accepted. The overlong pair C0 80 gives 0, below
// 0x80, and is refused.
bool ValidUtf8Text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Only lead bytes and ASCII bytes reach this test, since continuation bytes are consumed by
    // the inner loop.
    if (c < 0x20 || c == 0x7F) return false;
    int nMore;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      nMore = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      nMore = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      nMore = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Every promised continuation byte must lie inside the text, so a lead byte at the very end is
    // refused.
    if (i + size_t(nMore) >= text.size()) return false;
    for (int k = 1; k <= nMore; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not text.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[nMore] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // U+0080 to U+009F are control characters as well.
    if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
    i += size_t(nMore) + 1;
  }
  return true;
}

bool ValidMacText(std::string_view text) {
  // The form is six two-digit hex pairs separated by colons, in either letter case.
  if (text.size() != 17) return false;
  for (size_t i = 0; i < 17; ++i) {
    const char c = text[i];
    if (i % 3 == 2) {
      if (c != ':') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

bool ParseIpv4(std::string_view text, uint32_t* pAddr) {
  // inet_pton accepts exactly the dotted quad, without leading zeros or blanks.
  if (text.empty() || text.size() > 15) return false;
  const std::string s(text);
  in_addr a{};
  if (inet_pton(AF_INET, s.c_str(), &a) != 1) return false;
  *pAddr = a.s_addr;
  return true;
}

std::string Ipv4Text(uint32_t dwAddr) {
  in_addr a{};
  a.s_addr = dwAddr;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // If the digest fails, the result is empty, which the 32-digit check in ParseOnlineAccount
  // refuses.
  if (EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr) != 1) return {};
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    out += hex;
  }
  return out;
}

// The server is built in a local copy and stored in *pServer only after every member parsed, so a
// failure leaves the caller's server unchanged.
bool ServerFromJson(const Json::Value& v, const std::string& where, T_SIM_SERVER* pServer,
                    std::string* pWhy) {
  if (!CheckObject(v, where,
                   {"hostId",
                    "name",
                    "model",
                    "firmware",
                    "serial",
                    "cpu",
                    "memoryMB",
                    "uptime",
                    "initialized",
                    "https",
                    "portalPort",
                    "portalAddress",
                    "sleepSupport",
                    "linkAggregation",
                    "interfaces",
                    "dns",
                    "gatewayInterface",
                    "gateway",
                    "timeZone",
                    "dateFormat",
                    "timeFormat",
                    "ntp",
                    "ntpServer",
                    "ntpInterval",
                    "clockOffsetSeconds",
                    "disks",
                    "admin",
                    "portalUsers",
                    "language",
                    "volume",
                    "behaviour"},
                   pWhy))
    return false;

  T_SIM_SERVER s;
  T_NAS_INFO& info = s.info;
  // Unset fields are zero, except the power action and RAID level, which start at -1.
  std::memset(&info, 0, sizeof info);
  info.byCommand = kNasCmdAnnounce;
  info.byPowerAction = -1;
  info.byRaidLevel = -1;

  std::string text;
  if (!GetText(v, where, "hostId", 17, true, &text, pWhy)) return false;
  if (!ValidMacText(text))
    return Fail(pWhy, Member(where, "hostId"),
                "\"" + text + "\" is not a MAC address like 02:51:56:00:00:01");
  CopyTextField(info.szHostId, text);
  // The host id is kept as text so that interface MACs can be derived from it.
  const std::string strHostId = text;

  struct TextMember {
    const char* name;
    char* field;
    size_t size;
    bool required;
  };
  // Each entry names a fixed-size field. The limit passed is size - 1, so the zeroed field always
  // keeps a terminating zero.
  const TextMember texts[] = {
      {"name", info.szServerName, sizeof info.szServerName, true},
      {"model", info.szModel, sizeof info.szModel, false},
      {"firmware", info.szFwVersion, sizeof info.szFwVersion, false},
      {"serial", info.szSerial, sizeof info.szSerial, false},
      {"cpu", info.szCpu, sizeof info.szCpu, false},
      {"uptime", info.szUptime, sizeof info.szUptime, false},
      {"gatewayInterface", info.szGwNetif, sizeof info.szGwNetif, false},
      {"timeZone", info.szTimeZone, sizeof info.szTimeZone, false},
      {"ntpServer", info.szNtpServer, sizeof info.szNtpServer, false},
  };
  for (const TextMember& t : texts) {
    std::string value;
    if (!GetText(v, where, t.name, t.size - 1, t.required, &value, pWhy)) return false;
    // The field is cleared before copying, so an absent optional member leaves it empty.
    std::memset(t.field, 0, t.size);
    std::memcpy(t.field, value.data(), value.size());
  }
  // An absent or empty time zone becomes "GMT".
  if (info.szTimeZone[0] == '\0') CopyTextField(info.szTimeZone, "GMT");

  std::string gateway;
  if (!GetText(v, where, "gateway", 15, false, &gateway, pWhy)) return false;
  uint32_t dwGateway;
  // The gateway is validated as dotted IPv4 but stored as text, and an empty one is allowed.
  if (!gateway.empty() && !ParseIpv4(gateway, &dwGateway))
    return Fail(pWhy, Member(where, "gateway"), "\"" + gateway + "\" is not a dotted IPv4 address");
  CopyTextField(info.szGateway, gateway);

  bool bInitialized = true, bHttps = false, bNtp = false;
  long long llMemory = 1024;
  if (!GetInt(v, where, "memoryMB", 0, std::numeric_limits<uint32_t>::max(), false, &llMemory, pWhy))
    return false;
  info.dwMemoryMB = uint32_t(llMemory);
  if (!GetBool(v, where, "initialized", &bInitialized, pWhy) || !GetBool(v, where, "https", &bHttps, pWhy) ||
      !GetBool(v, where, "ntp", &bNtp, pWhy))
    return false;
  info.byInitialized = bInitialized ? 1 : 0;
  info.byHttps = bHttps ? 1 : 0;
  info.byTimeMode = bNtp ? 1 : 0;
  // The default port depends on https (443 or 8080), which is why https is read first. An explicit
  // portalPort overrides it.
  int nPort = bHttps ? 443 : 8080;
  if (!GetIntAs(v, where, "portalPort", 1, 65535, false, &nPort, pWhy)) return false;
  info.dwWebPort = uint32_t(nPort);

  if (v.isMember("portalAddress")) {
    uint32_t addr;
    if (!GetText(v, where, "portalAddress", 15, true, &s.strPortalAddress, pWhy)) return false;
    if (!ParseIpv4(s.strPortalAddress, &addr) || addr == 0)
      return Fail(pWhy, Member(where, "portalAddress"),
                  "\"" + s.strPortalAddress + "\" is not a dotted IPv4 address");
  }

  // There are three states: true is 1, false is 0, and null is -1 (not reported). An absent member
  // means 1.
  info.bySleepSupport = 1;
  if (v.isMember("sleepSupport")) {
    const Json::Value& sleep = v["sleepSupport"];
    if (sleep.isNull()) {
      info.bySleepSupport = -1;
    } else if (sleep.isBool()) {
      info.bySleepSupport = sleep.asBool() ? 1 : 0;
    } else {
      return Fail(pWhy, Member(where, "sleepSupport"), "expected true, false or null (not reported)");
    }
  }
  if (!GetIntAs(v, where, "linkAggregation", 0, 3, false, &info.byLinkAggr, pWhy) ||
      !GetIntAs(v, where, "dateFormat", 0, 8, false, &info.byDateFormat, pWhy) ||
      !GetIntAs(v, where, "timeFormat", 0, 1, false, &info.byTimeFormat, pWhy) ||
      !GetIntAs(v, where, "ntpInterval", 0, 2, false, &info.byNtpInterval, pWhy) ||
      !GetInt(v, where, "clockOffsetSeconds", -3155760000LL, 3155760000LL, false, &s.llClockOffsetSec, pWhy))
    return false;

  const Json::Value* pArray = nullptr;
  if (!GetArray(v, where, "interfaces", kNasMaxNetifs, &pArray, pWhy)) return false;
  // With no interfaces array, the server gets one LAN1 with DHCP (bit 8), link (bit 12) and the
  // host id as its MAC.
  if (pArray == nullptr) {
    // One LAN port with link and an automatic address.
    T_NAS_NETIF& n = info.tNetif[0];
    n.dwFlags = 1u << 8 | 1u << 12;
    CopyTextField(n.szName, "LAN1");
    CopyTextField(n.szMac, strHostId);
    info.byNetifCount = 1;
  } else {
    int nPerKind[3] = {0, 0, 0};
    for (Json::ArrayIndex i = 0; i < pArray->size(); ++i) {
      int nKind = 0;
      // GetArray limited the array to kNasMaxNetifs entries, so tNetif[i] stays in bounds.
      if (!ParseInterface((*pArray)[i], Element(Member(where, "interfaces"), i), int(i), nPerKind, strHostId,
                          &info.tNetif[i], &nKind, pWhy))
        return false;
      // The kind count is increased only after the interface parsed, so the next interface of that
      // kind gets the following number.
      ++nPerKind[nKind];
    }
    info.byNetifCount = uint8_t(pArray->size());
  }

  // GetArray first sets pArray to null, so the pointer left by interfaces is never reused.
  if (!GetArray(v, where, "dns", 2, &pArray, pWhy)) return false;
  if (pArray) {
    for (Json::ArrayIndex i = 0; i < pArray->size(); ++i) {
      const Json::Value& e = (*pArray)[i];
      // There are at most two DNS entries, written straight into dwDns.
      if (!e.isString() || !ParseIpv4(e.asString(), &info.dwDns[i]))
        return Fail(pWhy, Element(Member(where, "dns"), i), "expected a dotted IPv4 address");
    }
  }

  if (!GetArray(v, where, "disks", kNasMaxDisks, &pArray, pWhy)) return false;
  if (pArray) {
    for (Json::ArrayIndex i = 0; i < pArray->size(); ++i) {
      const std::string path = Element(Member(where, "disks"), i);
      if (!ParseDisk((*pArray)[i], path, int(i), &info.tDisk[i], pWhy)) return false;
      // Each disk's slot is compared with all earlier disks, so a duplicate is reported at the
      // later entry.
      for (Json::ArrayIndex k = 0; k < i; ++k)
        if (info.tDisk[k].bySlot == info.tDisk[i].bySlot)
          return Fail(pWhy, Member(path, "slot"),
                      "slot " + std::to_string(info.tDisk[i].bySlot) + " is used twice");
    }
    info.byDiskCount = uint8_t(pArray->size());
  }

  // The admin defaults to the factory user. The password depends on whether the server is
  // initialised, and ParseAccount overrides only the members given.
  s.admin.strUser = kFactoryUser;
  s.admin.strPassword = bInitialized ? kDefaultAdminPassword : kFactoryPassword;
  if (v.isMember("admin") && !ParseAccount(v["admin"], Member(where, "admin"), &s.admin, pWhy)) return false;
  if (!GetArray(v, where, "portalUsers", 32, &pArray, pWhy)) return false;
  if (pArray) {
    for (Json::ArrayIndex i = 0; i < pArray->size(); ++i) {
      T_SIM_ACCOUNT a;
      if (!ParseAccount((*pArray)[i], Element(Member(where, "portalUsers"), i), &a, pWhy)) return false;
      s.vecPortalUsers.push_back(std::move(a));
    }
  }
  if (!GetText(v, where, "language", 7, false, &s.strLanguage, pWhy)) return false;
  // An absent or null volume keeps the default in s.volume.
  if (v.isMember("volume") && !v["volume"].isNull() &&
      !ParseVolume(v["volume"], Member(where, "volume"), info, &s.volume, pWhy))
    return false;
  if (v.isMember("behaviour") &&
      !ParseBehaviour(v["behaviour"], Member(where, "behaviour"), &s.behaviour, pWhy))
    return false;

  *pServer = std::move(s);
  return true;
}

// Host ids are compared after upper-casing, so "02:aa:..." and "02:AA:..." collide. E-mails are
// compared exactly as written.
bool CheckFleet(const T_SIM_FLEET& fleet, const std::string& strSource, std::string* pWhy) {
  // Host ids are compared without regard to letter case: both spellings name one MAC.
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < fleet.vecServers.size(); ++i) {
    std::string id = std::string(ReadTextField(fleet.vecServers[i].info.szHostId));
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const auto [it, bNew] = seen.emplace(id, i);
    if (!bNew)
      return Fail(pWhy, strSource + ": servers[" + std::to_string(i) + "].hostId",
                  "\"" + id + "\" is already the host id of servers[" + std::to_string(it->second) + "]");
  }
  std::set<std::string> emails;
  for (size_t i = 0; i < fleet.vecOnlineAccounts.size(); ++i) {
    if (!emails.insert(fleet.vecOnlineAccounts[i].strEmail).second)
      return Fail(pWhy, strSource + ": onlineAccounts[" + std::to_string(i) + "].email", "listed twice");
  }
  return true;
}

bool ParseFleet(std::string_view text, const std::string& strSource, T_SIM_FLEET* pFleet, std::string* pWhy) {
  Json::CharReaderBuilder builder;
  // Comments are allowed. Duplicate keys and content after the root value are refused.
  builder["collectComments"] = false;
  builder["allowComments"] = true;
  builder["rejectDupKeys"] = true;
  builder["failIfExtra"] = true;
  // A fleet nests four levels deep; the reader recurses once per level, so a file of nothing
  // but brackets must not take the stack with it.
  builder["stackLimit"] = kMaxJsonDepth;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool bParsed = false;
  try {
    bParsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception&) {
    // The depth limit is reported by throwing.
    return Fail(pWhy, strSource,
                "not a JSON document: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  if (!bParsed) {
    // jsoncpp's messages start with "* Line n, Column m" and may run over several lines.
    std::string first = errors.substr(0, errors.find('\n'));
    if (first.rfind("* ", 0) == 0) first.erase(0, 2);
    const size_t next = errors.find('\n');
    // A detail is added only when at least a few characters follow the first newline.
    if (next != std::string::npos && next + 3 < errors.size()) {
      std::string detail = errors.substr(next + 1);
      detail = detail.substr(0, detail.find('\n'));
      while (!detail.empty() && detail.front() == ' ') detail.erase(0, 1);
      first += ": " + detail;
    }
    return Fail(pWhy, strSource, "not a JSON document: " + first);
  }
  if (!CheckObject(root, strSource, {"servers", "onlineAccounts"}, pWhy)) return false;
  // The paths below read "<source>: servers[2].name".
  const std::string where = strSource + ": ";
  T_SIM_FLEET fleet;
  // servers is required and must hold between 1 and kMaxFleetSize entries.
  if (!root.isMember("servers")) return Fail(pWhy, where + "servers", "missing");
  const Json::Value& servers = root["servers"];
  if (!servers.isArray() || servers.empty())
    return Fail(pWhy, where + "servers", "expected an array of at least one server");
  if (servers.size() > kMaxFleetSize)
    return Fail(pWhy, where + "servers", "at most " + std::to_string(kMaxFleetSize) + " servers");
  for (Json::ArrayIndex i = 0; i < servers.size(); ++i) {
    T_SIM_SERVER s;
    if (!ServerFromJson(servers[i], where + "servers[" + std::to_string(i) + "]", &s, pWhy)) return false;
    fleet.vecServers.push_back(std::move(s));
  }
  // onlineAccounts is optional and has no count limit here.
  if (root.isMember("onlineAccounts")) {
    const Json::Value& accounts = root["onlineAccounts"];
    if (!accounts.isArray()) return Fail(pWhy, where + "onlineAccounts", "expected an array");
    for (Json::ArrayIndex i = 0; i < accounts.size(); ++i) {
      T_ONLINE_ACCOUNT a;
      if (!ParseOnlineAccount(accounts[i], where + "onlineAccounts[" + std::to_string(i) + "]", &a, pWhy))
        return false;
      fleet.vecOnlineAccounts.push_back(std::move(a));
    }
  }
  // Fleet-wide duplicates are checked only after every server and account parsed on its own.
  if (!CheckFleet(fleet, strSource, pWhy)) return false;
  *pFleet = std::move(fleet);
  return true;
}

bool LoadFleetFile(const std::string& strPath, T_SIM_FLEET* pFleet, std::string* pWhy) {
  // The file is read in binary mode, so its bytes reach the parser unchanged.
  std::ifstream in(strPath, std::ios::binary);
  if (!in) return Fail(pWhy, strPath, std::string("cannot open: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Fail(pWhy, strPath, std::string("cannot read: ") + std::strerror(errno));
  return ParseFleet(text.str(), strPath, pFleet, pWhy);
}

const char* DefaultFleetText() {
  return kNasSimDefaultFleet;
}

T_SIM_FLEET DefaultFleet() {
  T_SIM_FLEET fleet;
  std::string why;
  // Parsing the built-in text must succeed. Otherwise the process prints the reason and aborts.
  if (!ParseFleet(kNasSimDefaultFleet, "built-in fleet", &fleet, &why)) {
    // The built-in fleet is checked by the tests; reaching this is a build mistake.
    std::fprintf(stderr, "nas-sim: %s\n", why.c_str());
    std::abort();
  }
  return fleet;
}

// The fleet is built without input: the count is clamped to 0..kMaxFleetSize, the three models
// repeat in turn, and every value follows from the index k.
T_SIM_FLEET GenerateFleet(int nCount) {
  static const struct {
    const char* model;
    const char* cpu;
    uint32_t memory;
    int disks;
  } kModels[] = {
      {"QX-210", "ARM Cortex-A55 1.8GHz", 1024, 2},
      {"QX-420", "Celeron J4125 2.0GHz", 4096, 4},
      {"QX-820+", "Ryzen V1500B 2.2GHz", 8192, 8},
  };
  T_SIM_FLEET fleet;
  nCount = std::clamp(nCount, 0, kMaxFleetSize);
  fleet.vecServers.reserve(size_t(nCount));
  for (int k = 0; k < nCount; ++k) {
    T_SIM_SERVER s;
    T_NAS_INFO& info = s.info;
    std::memset(&info, 0, sizeof info);
    const auto& m = kModels[k % 3];
    const unsigned id = unsigned(k) + 1;
    char text[64];
    info.byCommand = kNasCmdAnnounce;
    info.byPowerAction = -1;
    info.byRaidLevel = -1;
    // The host id carries k + 1 in its last three bytes, so k = 0 gives 02:51:57:00:00:01 and k =
    // 299 (id 0x12C) gives 02:51:57:00:01:2C.
    std::snprintf(text, sizeof text, "02:51:57:%02X:%02X:%02X", (id >> 16) & 0xFF, (id >> 8) & 0xFF,
                  id & 0xFF);
    CopyTextField(info.szHostId, text);
    std::snprintf(text, sizeof text, "SIM-%05d", k + 1);
    CopyTextField(info.szServerName, text);
    CopyTextField(info.szModel, m.model);
    CopyTextField(info.szCpu, m.cpu);
    CopyTextField(info.szFwVersion, "4.2.1.2150");
    std::snprintf(text, sizeof text, "QVS%07d", k + 1);
    CopyTextField(info.szSerial, text);
    std::snprintf(text, sizeof text, "%d days %02d:%02d", k % 97, k % 24, k % 60);
    CopyTextField(info.szUptime, text);
    CopyTextField(info.szTimeZone, "GMT");
    info.dwMemoryMB = m.memory;
    // k = 9, 19, ... are uninitialised, k = 7, 15, ... use https, and k = 4, 9, ... report no
    // sleep support.
    info.byInitialized = k % 10 == 9 ? 0 : 1;
    info.byHttps = k % 8 == 7 ? 1 : 0;
    info.bySleepSupport = k % 5 == 4 ? 0 : 1;
    // Each server gets its own portal port, 20000 + k.
    info.dwWebPort = uint32_t(20000 + k);
    info.byNetifCount = 2;
    for (int i = 0; i < 2; ++i) {
      T_NAS_NETIF& n = info.tNetif[i];
      // Both interfaces use DHCP and take their index as number. LAN1 always has link, and LAN2
      // only when k is a multiple of 3.
      n.dwFlags = uint32_t(i) << 4 | 1u << 8 | uint32_t(i == 0 || k % 3 == 0 ? 1 : 0) << 12;
      std::snprintf(text, sizeof text, "LAN%d", i + 1);
      CopyTextField(n.szName, text);
      // The second interface sets the top bit of the fourth byte, so id 1 gives LAN2 the MAC
      // 02:51:57:80:00:01.
      std::snprintf(text, sizeof text, "02:51:57:%02X:%02X:%02X", ((id >> 16) & 0xFF) | (0x80u * unsigned(i)),
                    (id >> 8) & 0xFF, id & 0xFF);
      CopyTextField(n.szMac, text);
    }
    info.byDiskCount = uint8_t(m.disks);
    for (int d = 0; d < m.disks; ++d) {
      T_NAS_DISK& disk = info.tDisk[d];
      disk.bySlot = uint8_t(d);
      // A disk is unhealthy when (k + d) % 41 == 40, for example k = 40 at slot 0.
      disk.byHealth = (k + d) % 41 == 40 ? 2 : 1;
      disk.dwSizeMB = d % 2 ? 3815447 : 7630885;
      CopyTextField(disk.szModel, d % 2 ? "WD40EFRX-68N32N0" : "ST8000VN004-2M2101");
    }
    s.admin.strUser = kFactoryUser;
    s.admin.strPassword = info.byInitialized ? kDefaultAdminPassword : kFactoryPassword;
    if (info.byInitialized) {
      // Initialised servers get a volume over all their disks, RAID 5 with three or more disks and
      // RAID 1 otherwise. Uninitialised ones keep the default volume.
      s.volume.nRaidLevel = m.disks >= 3 ? 5 : 1;
      for (int d = 0; d < m.disks; ++d) s.volume.vecDiskSlots.push_back(d);
    }
    fleet.vecServers.push_back(std::move(s));
  }
  return fleet;
}

// Every member is written in the fleet-file form, defaults included, so ParseFleet accepts
// FleetToJson's output.
Json::Value ServerToJson(const T_SIM_SERVER& s) {
  const T_NAS_INFO& info = s.info;
  Json::Value v(Json::objectValue);
  v["hostId"] = std::string(ReadTextField(info.szHostId));
  v["name"] = std::string(ReadTextField(info.szServerName));
  v["model"] = std::string(ReadTextField(info.szModel));
  v["firmware"] = std::string(ReadTextField(info.szFwVersion));
  v["serial"] = std::string(ReadTextField(info.szSerial));
  v["cpu"] = std::string(ReadTextField(info.szCpu));
  v["memoryMB"] = Json::UInt(info.dwMemoryMB);
  v["uptime"] = std::string(ReadTextField(info.szUptime));
  v["initialized"] = info.byInitialized != 0;
  v["https"] = info.byHttps != 0;
  v["portalPort"] = Json::UInt(info.dwWebPort);
  if (!s.strPortalAddress.empty()) v["portalAddress"] = s.strPortalAddress;
  // The -1 state is written as null, and ServerFromJson reads null back as -1.
  v["sleepSupport"] =
      info.bySleepSupport < 0 ? Json::Value(Json::nullValue) : Json::Value(info.bySleepSupport == 1);
  v["linkAggregation"] = info.byLinkAggr;
  Json::Value netifs(Json::arrayValue);
  for (int i = 0; i < info.byNetifCount && i < kNasMaxNetifs; ++i) {
    const T_NAS_NETIF& n = info.tNetif[i];
    Json::Value e(Json::objectValue);
    e["name"] = std::string(ReadTextField(n.szName));
    const unsigned kind = n.dwFlags & 0xF;
    // A kind above 2 is shown as "third".
    e["kind"] = kind <= 2 ? kKindNames[kind] : "third";
    e["number"] = (n.dwFlags >> 4) & 0xF;
    e["mac"] = std::string(ReadTextField(n.szMac));
    // DHCP is true only when bits 8-9 equal 1. Link is true for any non-zero value in bits 12-13.
    e["dhcp"] = ((n.dwFlags >> 8) & 3) == 1;
    e["address"] = AddrJson(n.dwIpAddr);
    e["netmask"] = AddrJson(n.dwNetmask);
    e["gateway"] = AddrJson(n.dwGateway);
    // Unset addresses are left out rather than written as null, because GetAddr requires a text
    // when the member is present.
    for (const char* name : {"address", "netmask", "gateway"})
      if (e[name].isNull()) e.removeMember(name);
    e["link"] = ((n.dwFlags >> 12) & 3) != 0;
    e["bondingMode"] = (n.dwFlags >> 26) & 0xF;
    netifs.append(e);
  }
  v["interfaces"] = netifs;
  Json::Value dns(Json::arrayValue);
  // Zero DNS entries are skipped.
  for (uint32_t d : info.dwDns)
    if (d != 0) dns.append(Ipv4Text(d));
  v["dns"] = dns;
  v["gatewayInterface"] = std::string(ReadTextField(info.szGwNetif));
  v["gateway"] = std::string(ReadTextField(info.szGateway));
  v["timeZone"] = std::string(ReadTextField(info.szTimeZone));
  v["dateFormat"] = info.byDateFormat;
  v["timeFormat"] = info.byTimeFormat;
  v["ntp"] = info.byTimeMode != 0;
  v["ntpServer"] = std::string(ReadTextField(info.szNtpServer));
  v["ntpInterval"] = info.byNtpInterval;
  v["clockOffsetSeconds"] = Json::Int64(s.llClockOffsetSec);
  Json::Value disks(Json::arrayValue);
  for (int i = 0; i < info.byDiskCount && i < kNasMaxDisks; ++i) {
    const T_NAS_DISK& d = info.tDisk[i];
    Json::Value e(Json::objectValue);
    e["slot"] = d.bySlot;
    e["model"] = std::string(ReadTextField(d.szModel));
    e["sizeMB"] = Json::UInt(d.dwSizeMB);
    e["healthy"] = d.byHealth == 1;
    disks.append(e);
  }
  v["disks"] = disks;
  v["admin"]["user"] = s.admin.strUser;
  v["admin"]["password"] = s.admin.strPassword;
  Json::Value users(Json::arrayValue);
  for (const T_SIM_ACCOUNT& a : s.vecPortalUsers) {
    Json::Value e(Json::objectValue);
    e["user"] = a.strUser;
    e["password"] = a.strPassword;
    users.append(e);
  }
  v["portalUsers"] = users;
  v["language"] = s.strLanguage;
  // A negative RAID level means no volume and is written as null, which ServerFromJson accepts.
  if (s.volume.nRaidLevel >= 0) {
    v["volume"]["raidLevel"] = s.volume.nRaidLevel;
    Json::Value slots(Json::arrayValue);
    for (int slot : s.volume.vecDiskSlots) slots.append(slot);
    v["volume"]["disks"] = slots;
  } else {
    v["volume"] = Json::Value(Json::nullValue);
  }
  const T_SIM_BEHAVIOUR& b = s.behaviour;
  Json::Value& jb = v["behaviour"];
  jb["answerDelayMs"] = b.nAnswerDelayMs;
  jb["silent"] = b.bSilent;
  jb["refuseChanges"] = b.bRefuseChanges;
  jb["refuseResult"] = b.nRefuseResult;
  Json::Value blocked(Json::arrayValue);
  for (const std::string& a : b.vecBlockedClients) blocked.append(a);
  jb["blockedClients"] = blocked;
  // Only a known step value is written as its name. Anything else is written as null.
  jb["failInitAtStep"] = b.nFailInitAtStep > 0 && b.nFailInitAtStep <= kSimStepDatetime
                             ? Json::Value(kStepNames[b.nFailInitAtStep])
                             : Json::Value(Json::nullValue);
  jb["withdrawOnShutdown"] = b.bWithdrawOnShutdown;
  jb["bootMs"] = b.nBootMs;
  jb["initStepMs"] = b.nInitStepMs;
  jb["failFirmwareUpdate"] = b.bFailFirmwareUpdate;
  Json::Value progress(Json::arrayValue);
  for (int p : b.vecFirmwareProgress) progress.append(p);
  jb["firmwareProgress"] = progress;
  jb["portalDelayMs"] = b.nPortalDelayMs;
  jb["onlineServiceDown"] = b.bOnlineServiceDown;
  return v;
}

Json::Value FleetToJson(const T_SIM_FLEET& fleet) {
  Json::Value root(Json::objectValue);
  Json::Value servers(Json::arrayValue);
  for (const T_SIM_SERVER& s : fleet.vecServers) servers.append(ServerToJson(s));
  root["servers"] = servers;
  Json::Value accounts(Json::arrayValue);
  for (const T_ONLINE_ACCOUNT& a : fleet.vecOnlineAccounts) accounts.append(OnlineAccountToJson(a, true));
  root["onlineAccounts"] = accounts;
  return root;
}

// The password digest is included only when asked for, as FleetToJson does and the control channel
// does not. userId is left out when it is 0 or less.
Json::Value OnlineAccountToJson(const T_ONLINE_ACCOUNT& a, bool withPassword) {
  Json::Value e(Json::objectValue);
  e["email"] = a.strEmail;
  if (withPassword) e["passwordMd5"] = a.strPasswordMd5;
  e["firstName"] = a.strFirstName;
  e["lastName"] = a.strLastName;
  e["country"] = a.nCountry;
  e["use"] = a.nUse;
  e["newsSubscribe"] = a.bNews;
  e["language"] = a.strLanguage;
  if (a.nUserId > 0) e["userId"] = a.nUserId;
  return e;
}

}  // namespace quorvix::nassim
