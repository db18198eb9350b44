// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/serverview.h"

#include <json/writer.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "common/commfunc.h"

namespace quorvix::cli {
namespace {

// Indexed by the server's date format value. ServerDetails shows the raw number for an index
// outside the table.
const char* const kDateFormats[] = {"YYYY/MM/DD", "YYYY-MM-DD", "YYYY.MM.DD", "MM/DD/YYYY", "MM-DD-YYYY",
                                    "MM.DD.YYYY", "DD/MM/YYYY", "DD-MM-YYYY", "DD.MM.YYYY"};
const char* const kNtpIntervals[] = {"daily", "weekly", "monthly"};
// Indexed by an interface's web state value. The table shows "?" and the JSON "unknown" for values
// outside it.
const char* const kWebStates[] = {"not probed", "no answer", "answered", "no link"};
const char* const kNetifKinds[] = {"LAN", "LAGG", "other"};

// A bounds-checked lookup. For example, Word(kNtpIntervals, 3, "every 3") yields "every 3", as
// does any negative index.
template <std::size_t N>
std::string Word(const char* const (&words)[N], int index, const std::string& fallback) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? words[index] : fallback;
}

// Terminal columns of a character: 2 for the wide East Asian ranges, 0 for combining marks,
// else 1.
int Columns(char32_t cp) {
  // Every code point not in these ranges, control characters included, counts as one column.
  if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F)) return 0;
  const bool wide =
      (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
      (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
      (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

// Terminal columns of a well-formed UTF-8 text.
std::size_t Width(std::string_view utf8) {
  // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
  // three, otherwise four. For "é" (C3 A9), cp = 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9,
  // which is one column. A sequence cut off at the end moves i past the size, which ends the loop.
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? lead : lead & (0x3F >> (n - 1));
    for (int k = 1; k < n && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    width += static_cast<std::size_t>(Columns(cp));
    i += static_cast<std::size_t>(n);
  }
  return width;
}

std::string Str(const T_NAS_CONF& c, int field) {
  return NasString(c, field);
}

// One decimal, truncated. For example, 1536 MB gives 1 and 512 * 10 / 1024 = 5, so "1.5 GB". Below
// 1024, including negative values, the number is shown in MB.
std::string Size(int64_t mb) {
  if (mb >= 1024 * 1024)
    return std::to_string(mb / (1024 * 1024)) + "." +
           std::to_string(mb % (1024 * 1024) * 10 / (1024 * 1024)) + " TB";
  if (mb >= 1024) return std::to_string(mb / 1024) + "." + std::to_string(mb % 1024 * 10 / 1024) + " GB";
  return std::to_string(mb) + " MB";
}

// Lowercase words for the JSON, while StatusText gives the capitalized ones for tables and
// details.
std::string StatusWord(int nStatus) {
  switch (nStatus) {
    case kNasStatusReady:
      return "ready";
    case kNasStatusNotReady:
      return "not ready";
    case kNasStatusUninitialized:
      return "uninitialized";
    default:
      return "unknown";
  }
}

}  // namespace

std::string Printable(std::string_view utf8) {
  return ShownText(utf8);
}

// Row cells are passed through Printable, but the header is used as given. The header's length
// fixes the column count, so extra cells are dropped and missing ones are empty. Columns are
// padded to their widest cell plus two spaces. For example, header {"A","BB"} with row {"xyz","1"}
// gives widths 3 and 2, "A    BB" and "xyz  1".
std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::vector<std::string>> all;
  all.push_back(header);
  for (const auto& row : rows) {
    std::vector<std::string> clean;
    for (const auto& cell : row) clean.push_back(Printable(cell));
    all.push_back(std::move(clean));
  }
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& row : all)
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], Width(row[i]));
  std::string out;
  for (const auto& row : all) {
    std::string line;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string cell = i < row.size() ? row[i] : std::string();
      line += cell;
      // The last column is never padded, and trailing spaces left by empty cells are trimmed
      // below.
      if (i + 1 < widths.size()) line += std::string(widths[i] - Width(cell) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string StatusText(int nStatus) {
  switch (nStatus) {
    case kNasStatusReady:
      return "Ready";
    case kNasStatusNotReady:
      return "Not ready";
    case kNasStatusUninitialized:
      return "Uninitialized";
    default:
      return "Unknown";
  }
}

std::string PortalUrl(const T_NAS_CONF& conf) {
  const std::string address = NasWebAddress(conf);
  if (address.empty()) return {};
  const bool bHttps = NasValue(conf, kNasFieldHttps) != 0;
  return std::string(bHttps ? "https" : "http") + "://" + address + ":" +
         std::to_string(NasValue(conf, kNasFieldWebPort)) + "/";
}

// One row per server. A server without a portal shows "-" so that the column stays aligned.
std::string ServerTable(const std::vector<T_NAS_CONF>& servers) {
  std::vector<std::vector<std::string>> rows;
  for (const T_NAS_CONF& c : servers) {
    const std::string portal = PortalUrl(c);
    rows.push_back({Str(c, kNasFieldServerName), StatusText(NasStatus(c)), Str(c, kNasFieldModel),
                    Str(c, kNasFieldFwVersion), portal.empty() ? "-" : portal, Str(c, kNasFieldHostId)});
  }
  return RenderTable({"NAME", "STATUS", "MODEL", "FIRMWARE", "WEB PORTAL", "HOST ID"}, rows);
}

// Labels are padded to the longest label plus two spaces; only the values go through Printable.
// NTP details are added only when the time mode is 1, and an interval outside the table is shown
// as "every N".
std::string ServerDetails(const T_NAS_CONF& c) {
  const auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
  const std::string portal = PortalUrl(c);
  const int timeMode = NasValue(c, kNasFieldTimeMode);
  std::string timeSource = timeMode == 1 ? "NTP" : "manual";
  if (timeMode == 1)
    timeSource += " (" + Str(c, kNasFieldNtpServer) + ", " +
                  Word(kNtpIntervals, NasValue(c, kNasFieldNtpInterval),
                       "every " + std::to_string(NasValue(c, kNasFieldNtpInterval))) +
                  ")";
  std::string gateway = Str(c, kNasFieldGateway);
  // The interface name is added in parentheses only when the server names one.
  if (!Str(c, kNasFieldGwNetif).empty()) gateway += " (" + Str(c, kNasFieldGwNetif) + ")";
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"Name", Str(c, kNasFieldServerName)},
      {"Host id", Str(c, kNasFieldHostId)},
      {"Status", StatusText(NasStatus(c))},
      {"Web portal", portal.empty() ? "-" : portal},
      {"Model", Str(c, kNasFieldModel)},
      {"Firmware", Str(c, kNasFieldFwVersion)},
      {"Serial number", Str(c, kNasFieldSerial)},
      {"CPU", Str(c, kNasFieldCpu)},
      {"Memory", Size(static_cast<uint32_t>(NasValue(c, kNasFieldMemoryMb)))},
      {"Uptime", Str(c, kNasFieldUptime)},
      {"Initialized", yes(NasValue(c, kNasFieldInitialized) != 0)},
      {"Sleep supported", yes(NasValue(c, kNasFieldSleepSupport) == 1)},
      {"Time zone", Str(c, kNasFieldTimeZone)},
      {"Date and time", Str(c, kNasFieldDateTime)},
      {"Date format", Word(kDateFormats, NasValue(c, kNasFieldDateFormat),
                           std::to_string(NasValue(c, kNasFieldDateFormat)))},
      {"Time format", NasValue(c, kNasFieldTimeFormat) == 1 ? "24-hour" : "12-hour"},
      {"Time source", timeSource},
      {"DNS servers", Str(c, kNasFieldDns1) + ", " + Str(c, kNasFieldDns2)},
      {"Default gateway", gateway},
      {"Link aggregation", std::to_string(NasValue(c, kNasFieldLinkAggr))},
      {"Web port", std::to_string(NasValue(c, kNasFieldWebPort)) +
                       (NasValue(c, kNasFieldHttps) ? " (https)" : " (http)")},
  };
  std::size_t width = 0;
  for (const auto& f : fields) width = std::max(width, f.first.size());
  std::string out;
  for (const auto& f : fields)
    out += f.first + ":" + std::string(width - f.first.size() + 2, ' ') + Printable(f.second) + "\n";

  std::vector<std::vector<std::string>> netifs;
  // Interfaces are numbered by position from 0; the DHCP column reads "DHCP" only for address mode
  // 1.
  for (int p = 0; p < NetifCount(c.tInfo, kNetifTypePosition); ++p) {
    netifs.push_back({std::to_string(p), NetifString(c, p, kNetifFieldDisplayName),
                      Word(kNetifKinds, NetifValue(c, p, kNetifFieldKind),
                           std::to_string(NetifValue(c, p, kNetifFieldKind))),
                      NetifString(c, p, kNetifFieldMac), NetifString(c, p, kNetifFieldCurIp),
                      NetifString(c, p, kNetifFieldNetmask), NetifString(c, p, kNetifFieldGateway),
                      NetifValue(c, p, kNetifFieldAddrMode) == 1 ? "DHCP" : "manual",
                      Word(kWebStates, NetifValue(c, p, kNetifFieldWebState), "?")});
  }
  out += "\nInterfaces\n";
  out += netifs.empty() ? "(none)\n"
                        : RenderTable({"POS", "NAME", "KIND", "MAC ADDRESS", "ADDRESS", "NETMASK", "GATEWAY",
                                       "MODE", "PORTAL"},
                                      netifs);

  std::vector<std::vector<std::string>> disks;
  // The reported disk count is capped at kNasMaxDisks. The bay is the slot plus 1, so slot 0 is
  // shown as bay 1.
  for (int d = 0; d < c.tInfo.byDiskCount && d < kNasMaxDisks; ++d) {
    disks.push_back({std::to_string(DiskValue(c.tInfo, d, kDiskFieldSlot) + 1),
                     DiskString(c.tInfo, d, kDiskFieldModel),
                     Size(static_cast<uint32_t>(DiskValue(c.tInfo, d, kDiskFieldSizeMb))),
                     DiskValue(c.tInfo, d, kDiskFieldHealth) == 1 ? "good" : "error"});
  }
  out += "\nDisks\n";
  out += disks.empty() ? "(none)\n" : RenderTable({"BAY", "MODEL", "SIZE", "HEALTH"}, disks);
  return out;
}

// Raw values sit next to the words, so "statusCode" and "status" are both present, and the date
// and time formats stay numbers. Text is not passed through Printable here; JsonText handles
// control characters when the result is printed. Memory and disk sizes are read as unsigned 32-bit
// numbers.
Json::Value ServerJson(const T_NAS_CONF& c) {
  Json::Value v(Json::objectValue);
  v["name"] = Str(c, kNasFieldServerName);
  v["hostId"] = Str(c, kNasFieldHostId);
  v["status"] = StatusWord(NasStatus(c));
  v["statusCode"] = NasStatus(c);
  v["webAddress"] = NasWebAddress(c);
  v["portalUrl"] = PortalUrl(c);
  v["webPort"] = NasValue(c, kNasFieldWebPort);
  v["https"] = NasValue(c, kNasFieldHttps) != 0;
  v["model"] = Str(c, kNasFieldModel);
  v["firmware"] = Str(c, kNasFieldFwVersion);
  v["serial"] = Str(c, kNasFieldSerial);
  v["cpu"] = Str(c, kNasFieldCpu);
  v["memoryMB"] = static_cast<Json::UInt>(static_cast<uint32_t>(NasValue(c, kNasFieldMemoryMb)));
  v["uptime"] = Str(c, kNasFieldUptime);
  v["initialized"] = NasValue(c, kNasFieldInitialized) != 0;
  v["sleepSupported"] = NasValue(c, kNasFieldSleepSupport) == 1;
  v["timeZone"] = Str(c, kNasFieldTimeZone);
  v["dateTime"] = Str(c, kNasFieldDateTime);
  v["dateFormat"] = NasValue(c, kNasFieldDateFormat);
  v["timeFormat"] = NasValue(c, kNasFieldTimeFormat);
  v["timeMode"] = NasValue(c, kNasFieldTimeMode);
  v["ntpServer"] = Str(c, kNasFieldNtpServer);
  v["ntpInterval"] = NasValue(c, kNasFieldNtpInterval);
  v["dns"] = Json::Value(Json::arrayValue);
  v["dns"].append(Str(c, kNasFieldDns1));
  v["dns"].append(Str(c, kNasFieldDns2));
  v["gateway"] = Str(c, kNasFieldGateway);
  v["gatewayInterface"] = Str(c, kNasFieldGwNetif);
  v["linkAggregation"] = NasValue(c, kNasFieldLinkAggr);
  v["text6"] = Str(c, kNasFieldText6);
  Json::Value netifs(Json::arrayValue);
  for (int p = 0; p < NetifCount(c.tInfo, kNetifTypePosition); ++p) {
    Json::Value n(Json::objectValue);
    n["position"] = p;
    n["name"] = NetifString(c, p, kNetifFieldName);
    n["displayName"] = NetifString(c, p, kNetifFieldDisplayName);
    n["kind"] = NetifValue(c, p, kNetifFieldKind);
    n["number"] = NetifValue(c, p, kNetifFieldNumber);
    n["mac"] = NetifString(c, p, kNetifFieldMac);
    n["address"] = NetifString(c, p, kNetifFieldCurIp);
    n["configuredAddress"] = NetifString(c, p, kNetifFieldIp);
    n["netmask"] = NetifString(c, p, kNetifFieldNetmask);
    n["gateway"] = NetifString(c, p, kNetifFieldGateway);
    n["dhcp"] = NetifValue(c, p, kNetifFieldAddrMode) == 1;
    n["bondingMode"] = NetifValue(c, p, kNetifFieldBonding);
    n["webState"] = Word(kWebStates, NetifValue(c, p, kNetifFieldWebState), "unknown");
    netifs.append(n);
  }
  v["interfaces"] = netifs;
  Json::Value disks(Json::arrayValue);
  for (int d = 0; d < c.tInfo.byDiskCount && d < kNasMaxDisks; ++d) {
    Json::Value j(Json::objectValue);
    j["bay"] = DiskValue(c.tInfo, d, kDiskFieldSlot) + 1;
    j["model"] = DiskString(c.tInfo, d, kDiskFieldModel);
    j["sizeMB"] = static_cast<Json::UInt>(static_cast<uint32_t>(DiskValue(c.tInfo, d, kDiskFieldSizeMb)));
    j["healthy"] = DiskValue(c.tInfo, d, kDiskFieldHealth) == 1;
    disks.append(j);
  }
  v["disks"] = disks;
  return v;
}

std::string JsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  // The exact text, but C1 controls escaped like C0 ones (JSON escapes those already), so that
  // printing the JSON cannot steer a terminal either. Outside strings there is no such byte pair.
  const std::string text = Json::writeString(builder, value);
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", next);
      out += escape;
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\n";
}

}  // namespace quorvix::cli
