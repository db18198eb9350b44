// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/fleetstate.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "platform/trace.h"
#include "protocol/magicpacket.h"
#include "protocol/packet.h"
#include "protocol/textfield.h"
#include "tools/nas-sim/fleetfile.h"

namespace quorvix::nassim {
namespace {

using quorvix::platform::Trace;
using namespace std::chrono_literals;

// Repeated copies of one request (the service sends each request three or five times, 200 ms
// apart, byte for byte the same) are carried out once; a new request has a new sequence number.
constexpr auto kRepeatWindow = 3s;
// RepeatedRequest drops the oldest remembered hash once the list holds this many. Under a flood, a
// copy that arrives after this many newer distinct requests is no longer recognised and is carried
// out again. The list is scanned in full for each packet.
constexpr size_t kRecentMax = 4096;
// A flood of discovery requests must not grow the send queue without bound.
constexpr int kMaxQueuedDiscovery = 4;

// The settings of each initialisation step, and the bit its progress reports carry (the console
// tells the steps apart by it).
struct StepInfo {
  // The kSimStep value that a kInitStep item carries; RunItem finds the step's entry in kSteps by
  // it.
  int nStep;
  // The request's update-mask bits this step checks and applies. StartInit schedules the step only
  // when the request sets at least one of them.
  uint32_t dwBits;
  // Added to kNasUpdInit in the mask of the step's progress answer, whether the step succeeded or
  // failed.
  uint32_t dwReportBit;
};
// The order here is the order StartInit schedules the steps: volume, account, network, then date
// and time.
constexpr StepInfo kSteps[] = {
    {kSimStepVolume, kNasUpdVolume, kNasUpdVolume},
    {kSimStepAccount, kNasUpdName | kNasUpdPassword, kNasUpdPassword},
    {kSimStepNetwork, kNasUpdNetif | kNasUpdNetif2 | kNasUpdDns, kNasUpdNetif | kNasUpdNetif2},
    {kSimStepDatetime, kNasUpdTimezone | kNasUpdDatetime | kNasUpdFormats | kNasUpdTimemode, kNasUpdDatetime},
};
// The same ten bits that the four steps of kSteps cover together, so a later change and an
// initialisation accept the same settings. Change checks and applies only these bits and ignores
// any others in the mask.
constexpr uint32_t kChangeBits = kNasUpdName | kNasUpdTimezone | kNasUpdDatetime | kNasUpdPassword |
                                 kNasUpdNetif | kNasUpdNetif2 | kNasUpdDns | kNasUpdFormats |
                                 kNasUpdTimemode | kNasUpdVolume;

// RAID level codes as the console numbers them.
enum : int { kRaid0 = 0, kRaid1 = 1, kRaid10 = 2, kRaidSingle = 3, kRaidJbod = 4, kRaid5 = 5, kRaid6 = 6 };
// A byRaidLevel in 100..102 names a storage need instead of a level; ChooseVolume then builds the
// volume from all the server's disks and picks the level itself.
enum : int { kNeedCapacity = 100, kNeedProtection = 101, kNeedBalanced = 102 };

// FNV-1a over n bytes: each byte is xored in, then the hash is multiplied. RepeatedRequest keeps
// only these hashes, never the packets.
uint64_t Fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ULL;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

// Writes the message only when pWhy is non-null, which lets ApplySettings rerun the checks with
// nullptr. Always returns false, so callers can write `return Fail(...)`.
bool Fail(std::string* pWhy, std::string what) {
  if (pWhy) *pWhy = std::move(what);
  return false;
}

// Looks among the first byDiskCount entries (at most kNasMaxDisks) for the first disk in slot
// nSlot. A health of 1 is the only value taken as working. No matching entry gives "no disk in
// slot".
bool DiskOk(const T_NAS_INFO& server, int nSlot, std::string* pWhy) {
  for (int d = 0; d < server.byDiskCount && d < kNasMaxDisks; ++d) {
    if (server.tDisk[d].bySlot != nSlot) continue;
    if (server.tDisk[d].byHealth != 1)
      return Fail(pWhy, "the disk in slot " + std::to_string(nSlot) + " has failed");
    return true;
  }
  return Fail(pWhy, "there is no disk in slot " + std::to_string(nSlot));
}

// Checks the disk count k against the level: single needs exactly 1, JBOD and RAID 0 need 2 or
// more, RAID 1 exactly 2, RAID 5 at least 3, RAID 6 at least 4, RAID 10 an even count of 4 or
// more. For example, 6 disks fit RAID 10 and 5 do not. The need codes 100..102 land in default,
// because ChooseVolume handles them first.
bool LevelFits(int nLevel, size_t k, std::string* pWhy) {
  bool ok = false;
  switch (nLevel) {
    case kRaidSingle:
      ok = k == 1;
      break;
    case kRaidJbod:
    case kRaid0:
      ok = k >= 2;
      break;
    case kRaid1:
      ok = k == 2;
      break;
    case kRaid5:
      ok = k >= 3;
      break;
    case kRaid6:
      ok = k >= 4;
      break;
    case kRaid10:
      ok = k >= 4 && k % 2 == 0;
      break;
    default:
      return Fail(pWhy, "RAID level code " + std::to_string(nLevel) + " is unknown");
  }
  if (!ok)
    return Fail(pWhy, "RAID level code " + std::to_string(nLevel) + " cannot be built from " +
                          std::to_string(k) + " disks");
  return true;
}

}  // namespace

// Text for the runtime power that Describe reports. "?" is returned only for a value outside the
// four enumerators.
const char* PowerName(SimPower power) {
  switch (power) {
    case SimPower::kUp:
      return "up";
    case SimPower::kBooting:
      return "booting";
    case SimPower::kAsleep:
      return "asleep";
    case SimPower::kOff:
      return "off";
  }
  return "?";
}

// Writes *pOut only on success. For a storage need, every disk must be working, so one failed disk
// refuses the need. The level is then chosen by disk count: capacity gives JBOD for 2 or more
// disks and single for 1; protection needs 4 or more for RAID 6; balanced gives RAID 5 for 3 or
// more and RAID 1 for exactly 2. For example, 3 disks with need 102 give RAID 5 over all 3 slots,
// while need 101 fails with "3 disks cannot meet storage need 101".
bool ChooseVolume(const T_NAS_INFO& server, const T_NAS_INFO& req, T_SIM_VOLUME* pOut, std::string* pWhy) {
  T_SIM_VOLUME vol;
  const int nLevel = req.byRaidLevel;
  if (nLevel >= kNeedCapacity && nLevel <= kNeedBalanced) {
    // The server chooses from all its disks.
    for (int d = 0; d < server.byDiskCount && d < kNasMaxDisks; ++d) {
      if (!DiskOk(server, server.tDisk[d].bySlot, pWhy)) return false;
      vol.vecDiskSlots.push_back(server.tDisk[d].bySlot);
    }
    const size_t n = vol.vecDiskSlots.size();
    if (n == 0) return Fail(pWhy, "the server has no disks");
    if (nLevel == kNeedCapacity) vol.nRaidLevel = n >= 2 ? kRaidJbod : kRaidSingle;
    // -1 marks "no level fits"; the check below turns it into the refusal.
    if (nLevel == kNeedProtection) vol.nRaidLevel = n >= 4 ? kRaid6 : -1;
    if (nLevel == kNeedBalanced) vol.nRaidLevel = n >= 3 ? kRaid5 : (n == 2 ? kRaid1 : -1);
    if (vol.nRaidLevel < 0)
      return Fail(pWhy, std::to_string(n) + " disks cannot meet storage need " + std::to_string(nLevel));
  } else {
    // Otherwise the request picks the disks itself: it must select between 1 and kNasMaxDisks
    // slots, and byRaidLevel is taken as the level code.
    if (req.bySelDiskCount == 0 || req.bySelDiskCount > kNasMaxDisks) return Fail(pWhy, "no disks selected");
    for (int i = 0; i < req.bySelDiskCount; ++i) {
      // Each selected byte is read as a signed 8-bit slot number before matching, so a byte above
      // 127 becomes negative and finds no disk.
      const int slot = int8_t(req.bySelDisk[i]);
      if (!DiskOk(server, slot, pWhy)) return false;
      // A slot named twice is refused here, before the level check, so a duplicate never counts as
      // two disks.
      if (std::count(vol.vecDiskSlots.begin(), vol.vecDiskSlots.end(), slot))
        return Fail(pWhy, "slot " + std::to_string(slot) + " is selected twice");
      vol.vecDiskSlots.push_back(slot);
    }
    if (!LevelFits(nLevel, vol.vecDiskSlots.size(), pWhy)) return false;
    vol.nRaidLevel = nLevel;
  }
  *pOut = std::move(vol);
  return true;
}

namespace {

// Interface kinds stored in the low four bits of dwFlags. ChangeNetwork also accepts kind 2, which
// it treats as neither a LAN port nor a bond.
constexpr uint32_t kKindLan = 0;
constexpr uint32_t kKindLagg = 1;

uint32_t Kind(const T_NAS_NETIF& n) {
  return n.dwFlags & 0xF;
}
// Bits 4..7 of dwFlags, counted from zero: the first LAN port has number 0, and bond b has number
// b.
uint32_t Number(const T_NAS_NETIF& n) {
  return (n.dwFlags >> 4) & 0xF;
}
bool IsHostAddr(uint32_t dwAddr) {
  // Host order: no octet 255, neither the first nor the last 0.
  const uint32_t h = ntohl(dwAddr);
  for (int shift = 0; shift < 32; shift += 8)
    if (((h >> shift) & 0xFF) == 0xFF) return false;
  return (h >> 24) != 0 && (h & 0xFF) != 0;
}
bool IsMask(uint32_t dwMask) {
  const uint32_t h = ntohl(dwMask);
  return h != 0 && (~h & (~h + 1)) == 0;
}
// The interface name as text, used only in messages.
std::string NetifLabel(const T_NAS_NETIF& n) {
  return std::string(ReadTextField(n.szName));
}

}  // namespace

// Works on a copy of the server and writes *pOut only when every part succeeds, so a refusal
// changes nothing. It runs in three phases: rebuild the bonds if the aggregation layout differs,
// apply the request's per-interface entries, then set the default route. CheckSettings calls it
// only to check; ApplySettings calls it again and copies the result.
bool ChangeNetwork(const T_NAS_INFO& server, const T_NAS_INFO& req, T_NAS_INFO* pOut, std::string* pWhy) {
  T_NAS_INFO out = server;
  // The server's own count, capped at the size of its table.
  const int nCount = std::min<int>(server.byNetifCount, kNasMaxNetifs);
  if (req.byNetifCount > kNasMaxNetifs)
    return Fail(pWhy, "the interface count " + std::to_string(req.byNetifCount) + " is not 0..7");
  if (req.byLinkAggr > 3)
    return Fail(pWhy, "link aggregation layout " + std::to_string(req.byLinkAggr) + " is unknown");

  // A new aggregation layout makes and dissolves bonds: bond 1 joins LAN 1 and LAN 2, bond 2
  // LAN 3 and LAN 4. The ports stay; the other interfaces keep their place after the bonds.
  if (req.byLinkAggr != server.byLinkAggr) {
    // Splitting by kind keeps the order within each group, and that order is kept in the rebuilt
    // table.
    std::vector<T_NAS_NETIF> lans, bonds, others;
    for (int i = 0; i < nCount; ++i) {
      const T_NAS_NETIF& n = server.tNetif[i];
      (Kind(n) == kKindLan ? lans : Kind(n) == kKindLagg ? bonds : others).push_back(n);
    }
    // From the checks below: layout 1 wants bond 1, layout 2 wants bond 2, layout 3 wants both,
    // and layout 0 wants none, which drops every bond.
    const bool wanted[2] = {req.byLinkAggr == 1 || req.byLinkAggr == 3,
                            req.byLinkAggr == 2 || req.byLinkAggr == 3};
    std::vector<T_NAS_NETIF> newBonds;
    // Bond b (0 or 1) needs the LAN ports numbered 2b and 2b+1. For b = 1 that is numbers 2 and 3,
    // which messages call LAN 3 and LAN 4.
    for (uint32_t b = 0; b < 2; ++b) {
      if (!wanted[b]) continue;
      const auto port =
          std::find_if(lans.begin(), lans.end(), [&](const T_NAS_NETIF& n) { return Number(n) == 2 * b; });
      const auto pair = std::find_if(lans.begin(), lans.end(),
                                     [&](const T_NAS_NETIF& n) { return Number(n) == 2 * b + 1; });
      if (port == lans.end() || pair == lans.end())
        return Fail(pWhy, "link aggregation layout " + std::to_string(req.byLinkAggr) + " needs LAN " +
                              std::to_string(2 * b + 1) + " and LAN " + std::to_string(2 * b + 2));
      // A bond the server already has is kept as it is, with its addresses and flags. Going from
      // layout 1 to layout 3 therefore keeps bond 1 and adds only bond 2.
      const auto kept =
          std::find_if(bonds.begin(), bonds.end(), [&](const T_NAS_NETIF& n) { return Number(n) == b; });
      if (kept != bonds.end()) {
        newBonds.push_back(*kept);
        continue;
      }
      // A new bond takes its address automatically, on the first port's MAC address.
      T_NAS_NETIF bond{};
      // Kind is bond, number b goes in bits 4..7, and address mode 1 goes in bits 8..9. Bits
      // 12..13 are copied from the first port; these are the link bits Build reads, so the bond
      // has a link exactly when that port has one.
      bond.dwFlags = kKindLagg | b << 4 | 1u << 8 | (port->dwFlags & (3u << 12));
      CopyTextField(bond.szName, "LAGG" + std::to_string(b + 1));
      std::memcpy(bond.szMac, port->szMac, sizeof bond.szMac);
      newBonds.push_back(bond);
    }
    // The new table lists all LAN ports first, including bonded ones, then the wanted bonds, then
    // the other interfaces. Bonds that are not wanted are left out.
    std::vector<T_NAS_NETIF> all = lans;
    all.insert(all.end(), newBonds.begin(), newBonds.end());
    all.insert(all.end(), others.begin(), others.end());
    // Refused before anything is written, so out keeps the server's old table on failure.
    if (all.size() > size_t(kNasMaxNetifs)) return Fail(pWhy, "too many interfaces for the layout");
    // Zeroing first keeps entries past the new count from holding old data.
    std::memset(out.tNetif, 0, sizeof out.tNetif);
    std::copy(all.begin(), all.end(), out.tNetif);
    out.byNetifCount = uint8_t(all.size());
    out.byLinkAggr = req.byLinkAggr;
  }

  // The entries of the request change the interfaces they name (by kind and number).
  for (int i = 0; i < req.byNetifCount; ++i) {
    const T_NAS_NETIF& n = req.tNetif[i];
    const std::string what = "interface entry " + std::to_string(i) + " (" + NetifLabel(n) + ")";
    if (Kind(n) > 2) return Fail(pWhy, what + " is of an unknown kind");
    // Mode 0 carries static addresses, which are checked and copied. Mode 1 changes only the mode
    // and leaves the target's stored addresses in place.
    const uint32_t mode = (n.dwFlags >> 8) & 3;
    if (mode > 1) return Fail(pWhy, what + " has an unknown address mode");
    // The bonding mode in bits 26..29 must be 0..6.
    if (((n.dwFlags >> 26) & 0xF) > 6) return Fail(pWhy, what + " has an unknown bonding mode");
    T_NAS_NETIF* target = nullptr;
    // If several interfaces share a kind and number, the last one matched is changed.
    for (int k = 0; k < out.byNetifCount; ++k)
      if (Kind(out.tNetif[k]) == Kind(n) && Number(out.tNetif[k]) == Number(n)) target = &out.tNetif[k];
    if (target == nullptr) return Fail(pWhy, what + " is not an interface of the server");
    if (mode == 0) {
      if (!IsHostAddr(n.dwIpAddr))
        return Fail(pWhy, what + ": " + Ipv4Text(n.dwIpAddr) + " is no host address");
      if (!IsMask(n.dwNetmask)) return Fail(pWhy, what + ": " + Ipv4Text(n.dwNetmask) + " is no subnet mask");
      if (n.dwGateway != 0 && (!IsHostAddr(n.dwGateway) || ((n.dwGateway ^ n.dwIpAddr) & n.dwNetmask) != 0))
        return Fail(pWhy, what + ": the gateway " + Ipv4Text(n.dwGateway) + " is outside " +
                              Ipv4Text(n.dwIpAddr) + "/" + Ipv4Text(n.dwNetmask));
      target->dwIpAddr = n.dwIpAddr;
      target->dwNetmask = n.dwNetmask;
      target->dwGateway = n.dwGateway;
    }
    // Only the mode bits (8..9) and the bonding bits (26..29) are replaced. Kind, number and link
    // bits stay as the target had them.
    target->dwFlags =
        (target->dwFlags & ~(3u << 8) & ~(0xFu << 26)) | (mode << 8) | (n.dwFlags & (0xFu << 26));
  }

  // The default route goes through an interface the server has now.
  if (req.szGwNetif[0] != '\0') {
    // The interface is found by comparing its name up to the name field's size; with duplicate
    // names, the last one wins. szGateway is rewritten only when that interface is static and has
    // a gateway; otherwise it keeps its old text.
    const T_NAS_NETIF* route = nullptr;
    for (int k = 0; k < out.byNetifCount; ++k)
      if (strncmp(out.tNetif[k].szName, req.szGwNetif, sizeof out.tNetif[k].szName) == 0)
        route = &out.tNetif[k];
    if (route == nullptr)
      return Fail(pWhy, "the default-route interface \"" + std::string(ReadTextField(req.szGwNetif)) +
                            "\" is not one of the server's");
    std::memcpy(out.szGwNetif, req.szGwNetif, sizeof out.szGwNetif);
    if (((route->dwFlags >> 8) & 3) == 0 && route->dwGateway != 0)
      CopyTextField(out.szGateway, Ipv4Text(route->dwGateway));
  }
  *pOut = out;
  return true;
}

// Checks only the settings selected by dwMask, in this order: name, password, zone, date and time,
// network, formats, time mode, volume. It stops at the first failure, puts the message in *pWhy,
// and changes nothing. kNasUpdDns has no check; ApplySettings copies dwDns as given.
bool CheckSettings(const T_SIM_SERVER& server, const T_NAS_INFO& req, uint32_t dwMask, std::string* pWhy) {
  if (dwMask & kNasUpdName) {
    const std::string name = std::string(ReadTextField(req.szServerName));
    if (name.empty() || !ValidUtf8Text(name)) return Fail(pWhy, "the server name is empty or not text");
  }
  if ((dwMask & kNasUpdPassword) &&
      (req.szNewPassword[0] == '\0' || !ValidUtf8Text(std::string(ReadTextField(req.szNewPassword)))))
    return Fail(pWhy, "the new password is empty or not text");
  if (dwMask & kNasUpdTimezone) {
    const std::string zone = std::string(ReadTextField(req.szTimeZone));
    if (zone.empty() || !ValidUtf8Text(zone)) return Fail(pWhy, "the time zone is empty or not text");
  }
  long long llTime;
  if ((dwMask & kNasUpdDatetime) &&
      !CFleetState::ParseClockText(std::string(ReadTextField(req.szDateTime)), &llTime))
    return Fail(pWhy, "the date and time \"" + std::string(ReadTextField(req.szDateTime)) +
                          "\" is not MMDDhhmmYYYY.ss");
  // The rebuilt network and the volume below are thrown away; here they are computed only to find
  // out whether they can be built.
  T_NAS_INFO network;
  if ((dwMask & (kNasUpdNetif | kNasUpdNetif2)) && !ChangeNetwork(server.info, req, &network, pWhy))
    return false;
  // Date formats 0..8 and time formats 0..1 are known.
  if ((dwMask & kNasUpdFormats) && (req.byDateFormat > 8 || req.byTimeFormat > 1))
    return Fail(pWhy, "date format " + std::to_string(req.byDateFormat) + " or time format " +
                          std::to_string(req.byTimeFormat) + " is unknown");
  // The time mode must be 0 or 1 and the NTP interval 0..2. Mode 1 (NTP) also needs a server name.
  if (dwMask & kNasUpdTimemode) {
    if (req.byTimeMode > 1 || req.byNtpInterval > 2)
      return Fail(pWhy, "the time mode or NTP interval is unknown");
    if (req.byTimeMode == 1 && req.szNtpServer[0] == '\0')
      return Fail(pWhy, "NTP is asked for without a server");
  }
  T_SIM_VOLUME vol;
  if ((dwMask & kNasUpdVolume) && !ChooseVolume(server.info, req, &vol, pWhy)) return false;
  return true;
}

// Meant to follow a successful CheckSettings with the same mask. It reruns the clock parser,
// ChangeNetwork and ChooseVolume with no message, and applies each of these only when it succeeds,
// so a setting that would fail is skipped without notice. Each mask bit is applied on its own.
void ApplySettings(T_SIM_SERVER* pServer, const T_NAS_INFO& req, uint32_t dwMask) {
  T_NAS_INFO& info = pServer->info;
  if (dwMask & kNasUpdName) CopyTextField(info.szServerName, ReadTextField(req.szServerName));
  if (dwMask & kNasUpdPassword) pServer->admin.strPassword = std::string(ReadTextField(req.szNewPassword));
  if (dwMask & kNasUpdTimezone) CopyTextField(info.szTimeZone, ReadTextField(req.szTimeZone));
  long long llTime;
  if ((dwMask & kNasUpdDatetime) &&
      CFleetState::ParseClockText(std::string(ReadTextField(req.szDateTime)), &llTime))
    pServer->llClockOffsetSec = llTime - static_cast<long long>(std::time(nullptr));
  T_NAS_INFO network;
  // Only the network fields of the result are copied, so nothing else in info is overwritten by
  // ChangeNetwork's copy.
  if ((dwMask & (kNasUpdNetif | kNasUpdNetif2)) && ChangeNetwork(info, req, &network, nullptr)) {
    info.byNetifCount = network.byNetifCount;
    info.byLinkAggr = network.byLinkAggr;
    std::memcpy(info.tNetif, network.tNetif, sizeof info.tNetif);
    std::memcpy(info.szGwNetif, network.szGwNetif, sizeof info.szGwNetif);
    std::memcpy(info.szGateway, network.szGateway, sizeof info.szGateway);
  }
  if (dwMask & kNasUpdDns) std::memcpy(info.dwDns, req.dwDns, sizeof info.dwDns);
  if (dwMask & kNasUpdFormats) {
    info.byDateFormat = req.byDateFormat;
    info.byTimeFormat = req.byTimeFormat;
  }
  if (dwMask & kNasUpdTimemode) {
    info.byTimeMode = req.byTimeMode;
    info.byNtpInterval = req.byNtpInterval;
    CopyTextField(info.szNtpServer, ReadTextField(req.szNtpServer));
  }
  T_SIM_VOLUME vol;
  // The volume is replaced only when one can be built; otherwise the old volume stays.
  if ((dwMask & kNasUpdVolume) && ChooseVolume(info, req, &vol, nullptr)) pServer->volume = std::move(vol);
}

// Moves the servers in; the server count is fixed from here on. Each server gets a default
// runtime, and its portal address is parsed once into dwPortalAddr. That address is what Build
// later reports as the address in use of each interface with a link.
CFleetState::CFleetState(T_SIM_FLEET fleet, ISimScheduler* pScheduler)
    : m_nCount(int(fleet.vecServers.size())),
      m_pScheduler(pScheduler),
      m_vecServers(std::move(fleet.vecServers)),
      m_vecRuntime(m_vecServers.size()) {
  for (size_t i = 0; i < m_vecServers.size(); ++i) {
    uint32_t addr = 0;
    ParseIpv4(m_vecServers[i].strPortalAddress, &addr);
    m_vecRuntime[i].dwPortalAddr = addr;
  }
}

// Form used in packets: four-digit year, month, day, hour, minute, '.', seconds, taken from local
// time shifted by the offset. It is empty when localtime_r fails.
std::string CFleetState::ReportedClockText(long long llOffsetSec) {
  const time_t t = static_cast<time_t>(static_cast<long long>(std::time(nullptr)) + llOffsetSec);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d.%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// The same moment in the month-first form MMDDhhmmYYYY.ss. This is the form ParseClockText reads,
// and Describe uses it so that a shown clock can be written back.
std::string CFleetState::ClockText(long long llOffsetSec) {
  const time_t t = static_cast<time_t>(static_cast<long long>(std::time(nullptr)) + llOffsetSec);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%02d%02d%04d.%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_year + 1900, local.tm_sec);
  return text;
}

// Takes exactly 15 characters: month 0..1, day 2..3, hour 4..5, minute 6..7, year 8..11, a '.',
// then seconds 13..14. Every field must be all digits, and the year must be 1970..2099. The value
// is read as local time, and tm_isdst = -1 leaves the daylight-saving choice to mktime.
bool CFleetState::ParseClockText(std::string_view text, long long* pEpochSec) {
  if (text.size() != 15 || text[12] != '.') return false;
  int v[6];
  const int pos[6][2] = {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 4}, {13, 2}};
  for (int i = 0; i < 6; ++i) {
    const char* b = text.data() + pos[i][0];
    const char* e = b + pos[i][1];
    if (!std::all_of(b, e, [](char c) { return c >= '0' && c <= '9'; })) return false;
    // The result is not checked because the digits were checked just above and at most four of
    // them are read.
    std::from_chars(b, e, v[i]);
  }
  const int mon = v[0], day = v[1], hour = v[2], min = v[3], year = v[4], sec = v[5];
  if (mon < 1 || mon > 12 || day < 1 || day > 31 || hour > 23 || min > 59 || sec > 59 || year < 1970 ||
      year > 2099)
    return false;
  tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = mon - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = min;
  local.tm_sec = sec;
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  // mktime moves 31 February on to March; such a date is not one.
  if (t == time_t(-1) || local.tm_mday != day || local.tm_mon != mon - 1) return false;
  *pEpochSec = static_cast<long long>(t);
  return true;
}

// Every reply to a request is scheduled this long after it arrives, per server.
SimClock::duration CFleetState::Delay(int n) const {
  return std::chrono::milliseconds(m_vecServers[size_t(n)].behaviour.nAnswerDelayMs);
}

// Stamps the item with the server's current epoch. RunItem drops items whose epoch no longer
// matches, so raising nEpoch cancels everything queued for that server. Every caller in this file
// holds m_lock.
void CFleetState::Schedule(int n, SimAction action, SimClock::time_point due, uint32_t dwMask,
                           int32_t nResult, int nStep, bool bDiscovery) {
  T_SIM_ITEM item;
  item.due = due;
  item.nServer = n;
  item.action = action;
  item.nEpoch = m_vecRuntime[size_t(n)].nEpoch;
  item.dwMask = dwMask;
  item.nResult = nResult;
  item.nStep = nStep;
  item.bDiscovery = bDiscovery;
  m_pScheduler->Schedule(item);
}

// First forgets entries older than the window, and the oldest ones while the list is full. It then
// hashes the whole plain packet and looks for that hash. Copies at 0, 200 and 400 ms: the first is
// recorded and the other two are found. A repeat is not recorded again, so the window runs from
// the first copy. Discovery packets and requests share this list.
bool CFleetState::RepeatedRequest(const uint8_t* pPlainPacket, SimClock::time_point now) {
  while (!m_recent.empty() &&
         (now - m_recent.front().second > kRepeatWindow || m_recent.size() >= kRecentMax))
    m_recent.pop_front();
  const uint64_t h = Fnv1a(pPlainPacket, size_t(PacketLength(pPlainPacket)));
  for (const auto& r : m_recent)
    if (r.first == h) return true;
  m_recent.emplace_back(h, now);
  return false;
}

// Runs entirely under m_lock. It sends nothing itself: replies are queued as items with the
// scheduler, and RunItem later builds the packets.
void CFleetState::OnPacket(const T_NAS_INFO& info, const uint8_t* pPlainPacket) {
  if (pPlainPacket == nullptr) return;
  const auto now = SimClock::now();
  std::lock_guard lock(m_lock);
  switch (info.byCommand) {
    case kNasCmdDiscover: {
      // Each server that is up and not silent gets one announce after its own delay.
      // nQueuedDiscovery counts the announces queued per server; RunItem lowers it, and new ones
      // stop at kMaxQueuedDiscovery.
      if (RepeatedRequest(pPlainPacket, now)) return;
      for (int n = 0; n < m_nCount; ++n) {
        T_RUNTIME& rt = m_vecRuntime[size_t(n)];
        if (rt.power != SimPower::kUp || m_vecServers[size_t(n)].behaviour.bSilent) continue;
        if (rt.nQueuedDiscovery >= kMaxQueuedDiscovery) continue;
        ++rt.nQueuedDiscovery;
        Schedule(n, SimAction::kAnnounce, now + Delay(n), 0, 0, kSimStepNone, true);
      }
      return;
    }
    case kNasCmdRequest: {
      // FindLocked also takes an all-digit text as a server index, so a host id "3" names server
      // 3.
      const int n = FindLocked(ReadTextField(info.szHostId));
      // A request for a host id of another server, or for a server that is away, finds nobody.
      if (n < 0 || info.szHostId[0] == '\0') return;
      if (m_vecRuntime[size_t(n)].power != SimPower::kUp || m_vecServers[size_t(n)].behaviour.bSilent) return;
      // The repeat check comes after the server checks, so copies that reach an away or silent
      // server are never recorded.
      if (RepeatedRequest(pPlainPacket, now)) return;
      HandleRequest(n, info, now);
      return;
    }
    case kNasCmdAnswer:
      // Nothing is scheduled for an answer; the end-of-initialisation notice is only traced.
      if ((info.dwUpdateMask & kNasUpdInit) && info.nResult == kSimInitEndNotice)
        Trace("[NasSim] end of initialisation notice for %.20s", info.szHostId);
      return;
    default:
      // Announcements and withdrawals of other servers (our own included), wake-ups.
      return;
  }
}

// A mask of exactly kNasUpdLogin is a login check. Any other mask goes by priority: the init bit
// before the power bit, and the power bit before a settings change.
void CFleetState::HandleRequest(int n, const T_NAS_INFO& req, SimClock::time_point now) {
  T_SIM_SERVER& s = m_vecServers[size_t(n)];
  const uint32_t mask = req.dwUpdateMask;
  // A blocked client is refused before the account is compared. The result is answered after the
  // usual delay even when it is a refusal.
  if (mask == kNasUpdLogin) {
    int32_t result = kSimResultOk;
    if (IsBlocked(n, std::string(ReadTextField(req.szClientIp)))) {
      result = kSimResultBlocked;
    } else if (std::string(ReadTextField(req.szUser)) != s.admin.strUser ||
               std::string(ReadTextField(req.szPassword)) != s.admin.strPassword) {
      result = kSimResultWrongAccount;
    }
    Trace("[NasSim] login check for %.20s from %.16s: %d", s.info.szHostId, req.szClientIp, result);
    Schedule(n, SimAction::kAnswer, now + Delay(n), mask, result);
    return;
  }
  if (mask & kNasUpdInit) return StartInit(n, req, now);
  if (mask & kNasUpdPower) return PowerAction(n, req, now);
  Change(n, req, now);
}

// Refusal reasons are tried in this order, and every one is answered with kSimInitFailed; the
// reason shows only in the trace. On success a copy of the request is kept for the steps. Example
// with delay 50 ms, step 1000 ms and the volume and account bits set: started at +50, volume step
// at +1050, account step at +2050, done at +3050. With no step bits, done comes at delay plus one
// step.
void CFleetState::StartInit(int n, const T_NAS_INFO& req, SimClock::time_point now) {
  T_SIM_SERVER& s = m_vecServers[size_t(n)];
  T_RUNTIME& rt = m_vecRuntime[size_t(n)];
  const char* refusal = nullptr;
  if (IsBlocked(n, std::string(ReadTextField(req.szClientIp)))) {
    refusal = "client blocked";
  } else if (std::string(ReadTextField(req.szUser)) != s.admin.strUser ||
             std::string(ReadTextField(req.szPassword)) != s.admin.strPassword) {
    refusal = "not the factory account";
  } else if (s.info.byInitialized) {
    refusal = "already initialised";
  } else if (rt.bInitRunning) {
    refusal = "an initialisation is running";
  }
  if (refusal) {
    Trace("[NasSim] initialisation of %.20s refused: %s", s.info.szHostId, refusal);
    Schedule(n, SimAction::kAnswer, now + Delay(n), kNasUpdInit, kSimInitFailed);
    return;
  }
  rt.bInitRunning = true;
  rt.pInitRequest = std::make_unique<T_NAS_INFO>(req);
  const auto step = std::chrono::milliseconds(s.behaviour.nInitStepMs);
  auto due = now + Delay(n);
  Schedule(n, SimAction::kAnswer, due, kNasUpdInit, kSimInitStarted);
  for (const StepInfo& st : kSteps) {
    if ((req.dwUpdateMask & st.dwBits) == 0) continue;
    due += step;
    Schedule(n, SimAction::kInitStep, due, 0, 0, st.nStep);
  }
  Schedule(n, SimAction::kInitDone, due + step);
  Trace("[NasSim] initialisation of %.20s started, mask 0x%x", s.info.szHostId, req.dwUpdateMask);
}

// Raising the epoch cancels pending answers, init steps and boot completion, and the running
// initialisation is dropped. The withdraw is scheduled after the raise, so it carries the new
// epoch and is still sent.
void CFleetState::GoAway(int n, SimPower power, SimClock::time_point due, bool bWithdraw) {
  T_RUNTIME& rt = m_vecRuntime[size_t(n)];
  rt.power = power;
  ++rt.nEpoch;
  rt.bInitRunning = false;
  rt.pInitRequest.reset();
  if (bWithdraw) Schedule(n, SimAction::kWithdraw, due);
}

// Withdraws at due, then finishes booting nBootMs later. Both items carry the new epoch; RunItem's
// kBootDone sets the server up and announces it.
void CFleetState::Reboot(int n, SimClock::time_point due) {
  GoAway(n, SimPower::kBooting, due, true);
  Schedule(n, SimAction::kBootDone,
           due + std::chrono::milliseconds(m_vecServers[size_t(n)].behaviour.nBootMs));
}

// Blocked client, then account, then byPowerAction: 0 turns off, 1 reboots, 2 sleeps only when
// bySleepSupport is 1, and anything else is a bad argument. A power action that is carried out
// gets no answer; only a withdraw is sent, and only if configured or on reboot.
void CFleetState::PowerAction(int n, const T_NAS_INFO& req, SimClock::time_point now) {
  T_SIM_SERVER& s = m_vecServers[size_t(n)];
  const uint32_t mask = req.dwUpdateMask;
  const auto due = now + Delay(n);
  if (IsBlocked(n, std::string(ReadTextField(req.szClientIp)))) {
    Schedule(n, SimAction::kAnswer, due, mask, kSimResultBlocked);
    return;
  }
  if (std::string(ReadTextField(req.szUser)) != s.admin.strUser ||
      std::string(ReadTextField(req.szPassword)) != s.admin.strPassword) {
    Schedule(n, SimAction::kAnswer, due, mask, kSimResultWrongAccount);
    return;
  }
  Trace("[NasSim] power action %d for %.20s", int(req.byPowerAction), s.info.szHostId);
  switch (req.byPowerAction) {
    case 0:
      GoAway(n, SimPower::kOff, due, s.behaviour.bWithdrawOnShutdown);
      return;
    case 1:
      Reboot(n, due);
      return;
    case 2:
      if (s.info.bySleepSupport != 1) {
        Schedule(n, SimAction::kAnswer, due, mask, kSimResultRefused);
        return;
      }
      GoAway(n, SimPower::kAsleep, due, s.behaviour.bWithdrawOnShutdown);
      return;
    default:
      Schedule(n, SimAction::kAnswer, due, mask, kSimResultBadArgument);
      return;
  }
}

// Refusals are tried in this order: blocked client, wrong account, configured refusal, no known
// setting, failed check. A refusal is answered with the full request mask. Success is answered
// only by the announce, not by an answer packet.
void CFleetState::Change(int n, const T_NAS_INFO& req, SimClock::time_point now) {
  T_SIM_SERVER& s = m_vecServers[size_t(n)];
  const uint32_t mask = req.dwUpdateMask;
  const auto due = now + Delay(n);
  int32_t result = kSimResultOk;
  std::string why;
  if (IsBlocked(n, std::string(ReadTextField(req.szClientIp)))) {
    result = kSimResultBlocked;
  } else if (std::string(ReadTextField(req.szUser)) != s.admin.strUser ||
             std::string(ReadTextField(req.szPassword)) != s.admin.strPassword) {
    result = kSimResultWrongAccount;
  } else if (s.behaviour.bRefuseChanges) {
    result = s.behaviour.nRefuseResult;
  } else if ((mask & kChangeBits) == 0) {
    why = "no setting the server knows";
    result = kSimResultBadArgument;
  } else if (!CheckSettings(s, req, mask & kChangeBits, &why)) {
    result = kSimResultBadArgument;
  }
  if (result != kSimResultOk) {
    Trace("[NasSim] change 0x%x of %.20s refused with %d %s", mask, s.info.szHostId, result, why.c_str());
    Schedule(n, SimAction::kAnswer, due, mask, result);
    return;
  }
  ApplySettings(&s, req, mask & kChangeBits);
  Trace("[NasSim] change 0x%x of %.20s applied", mask, s.info.szHostId);
  // Success is seen by the new state it announces.
  Schedule(n, SimAction::kAnnounce, due);
}

// Each packet starts as a copy of the server's info. The command, mask and result are then set,
// the request-only fields are reset (power action and RAID level to -1, selected disks to 0), and
// the clock is filled in. An interface whose link bits 12..13 are not 0 reports the portal address
// as its address in use; the others report 0.
void CFleetState::Build(int n, uint8_t byCommand, uint32_t dwMask, int32_t nResult, T_NAS_INFO* pOut) const {
  const T_SIM_SERVER& s = m_vecServers[size_t(n)];
  *pOut = s.info;
  pOut->byCommand = byCommand;
  pOut->dwUpdateMask = dwMask;
  pOut->nResult = nResult;
  pOut->byPowerAction = -1;
  pOut->byRaidLevel = -1;
  pOut->bySelDiskCount = 0;
  CopyTextField(pOut->szDateTime, ReportedClockText(s.llClockOffsetSec));
  // The portal is reached on the address in use of every interface with a link.
  for (int i = 0; i < pOut->byNetifCount && i < kNasMaxNetifs; ++i) {
    T_NAS_NETIF& netif = pOut->tNetif[i];
    netif.dwCurIpAddr = ((netif.dwFlags >> 12) & 3) != 0 ? m_vecRuntime[size_t(n)].dwPortalAddr : 0;
  }
}

// Runs an item when it is due and returns true when *pOut is to be sent. The discovery counter is
// lowered before the epoch check, so cancelled announces still free their place. Items with an old
// epoch, or for a silent server, are dropped. A withdraw is built whatever the power state, since
// the server has already left kUp by then.
bool CFleetState::RunItem(const T_SIM_ITEM& item, T_NAS_INFO* pOut) {
  std::lock_guard lock(m_lock);
  if (item.nServer < 0 || item.nServer >= m_nCount) return false;
  const int n = item.nServer;
  T_SIM_SERVER& s = m_vecServers[size_t(n)];
  T_RUNTIME& rt = m_vecRuntime[size_t(n)];
  if (item.bDiscovery && rt.nQueuedDiscovery > 0) --rt.nQueuedDiscovery;
  if (item.nEpoch != rt.nEpoch || s.behaviour.bSilent) return false;
  const auto now = SimClock::now();

  switch (item.action) {
    case SimAction::kAnnounce:
      if (rt.power != SimPower::kUp) return false;
      Build(n, kNasCmdAnnounce, 0, 0, pOut);
      return true;
    case SimAction::kAnswer:
      if (rt.power != SimPower::kUp) return false;
      Build(n, kNasCmdAnswer, item.dwMask, item.nResult, pOut);
      return true;
    case SimAction::kWithdraw:
      Build(n, kNasCmdWithdraw, 0, 0, pOut);
      return true;
    case SimAction::kBootDone:
      if (rt.power != SimPower::kBooting) return false;
      rt.power = SimPower::kUp;
      Build(n, kNasCmdAnnounce, 0, 0, pOut);
      return true;
    case SimAction::kInitStep: {
      // Checks, then applies, only the step's bits from the stored request. A configured
      // nFailInitAtStep or a failed check ends the initialisation: earlier steps stay applied, an
      // announce is queued, and the remaining steps and kInitDone are dropped because bInitRunning
      // is now false.
      if (rt.power != SimPower::kUp || !rt.bInitRunning || !rt.pInitRequest) return false;
      const StepInfo* st = nullptr;
      for (const StepInfo& k : kSteps)
        if (k.nStep == item.nStep) st = &k;
      if (st == nullptr) return false;
      const T_NAS_INFO& req = *rt.pInitRequest;
      const uint32_t bits = req.dwUpdateMask & st->dwBits;
      std::string why = "told to fail here";
      // A forced failure skips CheckSettings through the short-circuit &&, so the default text is
      // the reason traced.
      const bool ok = s.behaviour.nFailInitAtStep != st->nStep && CheckSettings(s, req, bits, &why);
      if (ok) {
        ApplySettings(&s, req, bits);
      } else {
        Trace("[NasSim] initialisation of %.20s failed at step %d: %s", s.info.szHostId, st->nStep,
              why.c_str());
        rt.bInitRunning = false;
        rt.pInitRequest.reset();
        // What was carried out stays; the server shows its state as it is now.
        Schedule(n, SimAction::kAnnounce, now);
      }
      Build(n, kNasCmdAnswer, kNasUpdInit | st->dwReportBit, ok ? kSimInitStepDone : kSimInitFailed, pOut);
      return true;
    }
    // Marks the server initialised and answers kSimInitFinished now. The announce showing the new
    // state comes through the scheduler afterwards.
    case SimAction::kInitDone:
      if (rt.power != SimPower::kUp || !rt.bInitRunning) return false;
      rt.bInitRunning = false;
      rt.pInitRequest.reset();
      s.info.byInitialized = 1;
      Trace("[NasSim] initialisation of %.20s finished", s.info.szHostId);
      Schedule(n, SimAction::kAnnounce, now);
      Build(n, kNasCmdAnswer, kNasUpdInit, kSimInitFinished, pOut);
      return true;
  }
  return false;
}

// A server matches when its host id, read as a MAC address, or the MAC of any of its interfaces
// equals byMac; ParseMacText returning 0 means it parsed. Only off or asleep servers wake: the
// epoch is raised and boot completes nBootMs later. Several servers can wake from one packet, and
// the count is returned.
int CFleetState::OnMagicPacket(const uint8_t byMac[6]) {
  const auto now = SimClock::now();
  std::lock_guard lock(m_lock);
  int nWoken = 0;
  for (int n = 0; n < m_nCount; ++n) {
    const T_SIM_SERVER& s = m_vecServers[size_t(n)];
    bool bMatch = false;
    uint8_t mac[6];
    if (ParseMacText(s.info.szHostId, mac) == 0 && std::memcmp(mac, byMac, 6) == 0) bMatch = true;
    for (int i = 0; !bMatch && i < s.info.byNetifCount && i < kNasMaxNetifs; ++i)
      bMatch = ParseMacText(s.info.tNetif[i].szMac, mac) == 0 && std::memcmp(mac, byMac, 6) == 0;
    if (!bMatch) continue;
    T_RUNTIME& rt = m_vecRuntime[size_t(n)];
    if (rt.power != SimPower::kOff && rt.power != SimPower::kAsleep) continue;
    Trace("[NasSim] %.20s wakes up", s.info.szHostId);
    rt.power = SimPower::kBooting;
    ++rt.nEpoch;
    Schedule(n, SimAction::kBootDone, now + std::chrono::milliseconds(s.behaviour.nBootMs));
    ++nWoken;
  }
  return nWoken;
}

// Caller holds m_lock. An all-digit selector is an index: "12" gives server 12 only when there are
// more than 12 servers, and too many digits make from_chars fail, giving -1. Other text is
// compared with each host id case-insensitively and at full length, and the first match wins.
int CFleetState::FindLocked(std::string_view selector) const {
  if (selector.empty()) return -1;
  if (std::all_of(selector.begin(), selector.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int n = -1;
    const auto r = std::from_chars(selector.data(), selector.data() + selector.size(), n);
    return r.ec == std::errc() && n >= 0 && n < m_nCount ? n : -1;
  }
  for (int n = 0; n < m_nCount; ++n) {
    const char* id = m_vecServers[size_t(n)].info.szHostId;
    if (ReadTextField(id, sizeof T_NAS_INFO::szHostId).size() == selector.size() &&
        strncasecmp(id, selector.data(), selector.size()) == 0)
      return n;
  }
  return -1;
}

// Locking wrapper of FindLocked for callers outside the lock.
int CFleetState::FindServer(std::string_view selector) const {
  std::lock_guard lock(m_lock);
  return FindLocked(selector);
}

// Brings the server up from any power state and queues an immediate announce. The epoch is raised
// only when the server was not up, so pending answers of a server that is up survive.
bool CFleetState::Announce(int n, std::string* pWhy) {
  std::lock_guard lock(m_lock);
  if (n < 0 || n >= m_nCount) return Fail(pWhy, "no such server");
  if (m_vecServers[size_t(n)].behaviour.bSilent) return Fail(pWhy, "the server is silent");
  T_RUNTIME& rt = m_vecRuntime[size_t(n)];
  if (rt.power != SimPower::kUp) {
    rt.power = SimPower::kUp;
    ++rt.nEpoch;
  }
  Schedule(n, SimAction::kAnnounce, SimClock::now());
  return true;
}

// Always withdraws, whatever bWithdrawOnShutdown says, and cancels all pending items through the
// epoch.
bool CFleetState::Withdraw(int n, std::string* pWhy) {
  std::lock_guard lock(m_lock);
  if (n < 0 || n >= m_nCount) return Fail(pWhy, "no such server");
  if (m_vecServers[size_t(n)].behaviour.bSilent) return Fail(pWhy, "the server is silent");
  GoAway(n, SimPower::kOff, SimClock::now(), true);
  return true;
}

// A silent server ignores discovery and requests, and RunItem drops its queued items. Clearing the
// flag does not announce the server. An out-of-range n is ignored.
void CFleetState::SetSilent(int n, bool bSilent) {
  std::lock_guard lock(m_lock);
  if (n >= 0 && n < m_nCount) m_vecServers[size_t(n)].behaviour.bSilent = bSilent;
}

// The checks run before the lock is taken. The name must leave room for the terminator: at most
// sizeof szServerName - 1 bytes.
bool CFleetState::Rename(int n, const std::string& strName, std::string* pWhy) {
  if (strName.empty() || !ValidUtf8Text(strName)) return Fail(pWhy, "a name must be non-empty text");
  if (strName.size() >= sizeof T_NAS_INFO::szServerName)
    return Fail(pWhy, "\"" + strName + "\" is " + std::to_string(strName.size()) + " bytes long; at most " +
                          std::to_string(sizeof T_NAS_INFO::szServerName - 1) + " fit");
  std::lock_guard lock(m_lock);
  if (n < 0 || n >= m_nCount) return Fail(pWhy, "no such server");
  CopyTextField(m_vecServers[size_t(n)].info.szServerName, strName);
  return true;
}

// The dot path is applied to the server's JSON form. The whole server is then read back with
// ServerFromJson, so the same checks as for a fleet file apply. In an array, a part is a decimal
// index up to the size: "x.1" on a two-element x sets the second element, and "x.2" appends. The
// server is replaced only at the end, so a failure changes nothing, and runtime state is never
// touched.
bool CFleetState::SetMember(int n, const std::string& strPath, const Json::Value& value, std::string* pWhy) {
  std::lock_guard lock(m_lock);
  if (n < 0 || n >= m_nCount) return Fail(pWhy, "no such server");
  T_SIM_SERVER& s = m_vecServers[size_t(n)];
  Json::Value root = ServerToJson(s);
  Json::Value* pAt = &root;
  size_t start = 0;
  while (true) {
    const size_t dot = strPath.find('.', start);
    const std::string part =
        strPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty()) return Fail(pWhy, "\"" + strPath + "\" is not a member path");
    Json::Value* pNext = nullptr;
    if (pAt->isArray()) {
      unsigned index = 0;
      const auto r = std::from_chars(part.data(), part.data() + part.size(), index);
      if (r.ec != std::errc() || r.ptr != part.data() + part.size() || index > pAt->size())
        return Fail(pWhy, "\"" + part + "\" in \"" + strPath + "\" is not an element of the array");
      pNext = &(*pAt)[Json::ArrayIndex(index)];  // one past the end appends
    } else if (pAt->isObject() || pAt->isNull()) {
      // operator[] on a null value turns it into an object, so new members can be created along
      // the path.
      pNext = &(*pAt)[part];
    } else {
      return Fail(pWhy, "\"" + strPath + "\" goes into a value that has no members");
    }
    pAt = pNext;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  *pAt = value;
  T_SIM_SERVER changed;
  if (!ServerFromJson(root, "server " + std::to_string(n), &changed, pWhy)) return false;
  // The portal listens already; these cannot change under it.
  if (changed.info.byHttps != s.info.byHttps || changed.info.dwWebPort != s.info.dwWebPort ||
      changed.strPortalAddress != s.strPortalAddress)
    return Fail(pWhy, "https, portalPort and portalAddress cannot change while the simulator runs");
  // Host ids must stay distinct from every other server's, compared case-insensitively.
  for (int k = 0; k < m_nCount; ++k) {
    if (k != n && strncasecmp(m_vecServers[size_t(k)].info.szHostId, changed.info.szHostId,
                              sizeof changed.info.szHostId) == 0)
      return Fail(pWhy, "host id " + std::string(ReadTextField(changed.info.szHostId)) +
                            " is already server " + std::to_string(k));
  }
  s = std::move(changed);
  return true;
}

// The server's fleet-file form plus a runtime object. dateTime uses the ClockText form, which a
// write through SetMember can read back. An out-of-range n gives a null value.
Json::Value CFleetState::Describe(int n) const {
  std::lock_guard lock(m_lock);
  if (n < 0 || n >= m_nCount) return Json::Value();
  Json::Value v = ServerToJson(m_vecServers[size_t(n)]);
  const T_RUNTIME& rt = m_vecRuntime[size_t(n)];
  v["runtime"]["power"] = PowerName(rt.power);
  v["runtime"]["initialising"] = rt.bInitRunning;
  v["runtime"]["dateTime"] = ClockText(m_vecServers[size_t(n)].llClockOffsetSec);
  return v;
}

// Counts servers by the integer value of their SimPower. Slot 0 is printed as up, 1 as booting, 2
// as asleep and 3 as off.
std::string CFleetState::StatusLine() const {
  std::lock_guard lock(m_lock);
  int counts[4] = {0, 0, 0, 0};
  int nSilent = 0;
  for (int n = 0; n < m_nCount; ++n) {
    ++counts[int(m_vecRuntime[size_t(n)].power)];
    if (m_vecServers[size_t(n)].behaviour.bSilent) ++nSilent;
  }
  return "servers=" + std::to_string(m_nCount) + " up=" + std::to_string(counts[0]) +
         " booting=" + std::to_string(counts[1]) + " asleep=" + std::to_string(counts[2]) +
         " off=" + std::to_string(counts[3]) + " silent=" + std::to_string(nSilent);
}

// Queues an immediate withdraw for each server that is up and configured to withdraw on shutdown.
// It changes no server's power state.
void CFleetState::WithdrawAll() {
  const auto now = SimClock::now();
  std::lock_guard lock(m_lock);
  for (int n = 0; n < m_nCount; ++n) {
    const T_RUNTIME& rt = m_vecRuntime[size_t(n)];
    if (rt.power == SimPower::kUp && m_vecServers[size_t(n)].behaviour.bWithdrawOnShutdown)
      Schedule(n, SimAction::kWithdraw, now);
  }
}

// Copies under the lock what the portal needs, so the portal can work without holding m_lock.
// nEpoch lets InstallFirmware detect a power change or reboot in between. An out-of-range n gives
// a default view.
T_PORTAL_VIEW CFleetState::PortalView(int n) const {
  std::lock_guard lock(m_lock);
  T_PORTAL_VIEW v;
  if (n < 0 || n >= m_nCount) return v;
  const T_SIM_SERVER& s = m_vecServers[size_t(n)];
  const T_RUNTIME& rt = m_vecRuntime[size_t(n)];
  v.bUp = rt.power == SimPower::kUp;
  v.nEpoch = rt.nEpoch;
  v.strModel = std::string(ReadTextField(s.info.szModel));
  v.strFirmware = std::string(ReadTextField(s.info.szFwVersion));
  v.strLanguage = s.strLanguage;
  v.bFailFirmwareUpdate = s.behaviour.bFailFirmwareUpdate;
  v.vecFirmwareProgress = s.behaviour.vecFirmwareProgress;
  v.nPortalDelayMs = s.behaviour.nPortalDelayMs;
  v.bOnlineServiceDown = s.behaviour.bOnlineServiceDown;
  return v;
}

// The admin account is tried first, then the portal users, and the first user with the name
// decides. An empty user name never matches.
bool CFleetState::PortalAccountOk(int n, const std::string& strUser, const std::string& strPassword) const {
  std::lock_guard lock(m_lock);
  if (n < 0 || n >= m_nCount || strUser.empty()) return false;
  const T_SIM_SERVER& s = m_vecServers[size_t(n)];
  if (strUser == s.admin.strUser) return strPassword == s.admin.strPassword;
  for (const T_SIM_ACCOUNT& a : s.vecPortalUsers)
    if (strUser == a.strUser) return strPassword == a.strPassword;
  return false;
}

// Range-checked, locking form of IsBlocked.
bool CFleetState::ClientBlocked(int n, const std::string& strClientIp) const {
  std::lock_guard lock(m_lock);
  return n >= 0 && n < m_nCount && IsBlocked(n, strClientIp);
}

// Caller holds m_lock and passes a valid n. The client text is normalised through ParseIpv4 and
// Ipv4Text, then compared exactly with the blocked list. A client text that does not parse is
// never blocked.
bool CFleetState::IsBlocked(int n, const std::string& strClientIp) const {
  const T_SIM_SERVER& s = m_vecServers[size_t(n)];
  uint32_t addr;
  if (!ParseIpv4(strClientIp, &addr)) return false;
  const std::string text = Ipv4Text(addr);
  return std::find(s.behaviour.vecBlockedClients.begin(), s.behaviour.vecBlockedClients.end(), text) !=
         s.behaviour.vecBlockedClients.end();
}

// nEpoch comes from PortalView. The install is refused when the server has since changed power or
// rebooted, or is not up. Otherwise the version is set and the server reboots, with a withdraw now
// and an announce after nBootMs.
bool CFleetState::InstallFirmware(int n, const std::string& strVersion, uint32_t nEpoch) {
  std::lock_guard lock(m_lock);
  if (n < 0 || n >= m_nCount) return false;
  T_RUNTIME& rt = m_vecRuntime[size_t(n)];
  if (rt.nEpoch != nEpoch || rt.power != SimPower::kUp) return false;
  CopyTextField(m_vecServers[size_t(n)].info.szFwVersion, strVersion);
  Trace("[NasSim] %.20s installs firmware %s and restarts", m_vecServers[size_t(n)].info.szHostId,
        strVersion.c_str());
  Reboot(n, SimClock::now());
  return true;
}

// A copy made under the lock; an out-of-range n gives a default-constructed server.
T_SIM_SERVER CFleetState::Snapshot(int n) const {
  std::lock_guard lock(m_lock);
  if (n < 0 || n >= m_nCount) return {};
  return m_vecServers[size_t(n)];
}

}  // namespace quorvix::nassim
