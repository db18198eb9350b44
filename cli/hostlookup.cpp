// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/hostlookup.h"

#include <arpa/inet.h>

#include <cctype>

namespace quorvix::cli {
namespace {

std::string Lower(std::string text) {
  // Casting to unsigned char before std::tolower keeps bytes above 127 from being passed as
  // negative values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Returns the indices of every server the predicate accepts, in list order, as int so FindHost can
// return them next to -1.
template <typename Match>
std::vector<int> Matching(const std::vector<T_NAS_CONF>& servers, Match match) {
  std::vector<int> found;
  for (std::size_t i = 0; i < servers.size(); ++i)
    if (match(servers[i])) found.push_back(static_cast<int>(i));
  return found;
}

}  // namespace

// Example: "00-11-32-ab-cd-ef" has 17 characters. Positions 2, 5, 8, 11 and 14 must each be ':' or
// '-' (they may mix) and the rest hex digits, giving "001132ABCDEF", which is rejoined as
// "00:11:32:AB:CD:EF". Any other length gives empty.
std::string NormalizeMac(const std::string& text) {
  std::string hex;
  if (text.size() == 17) {
    // Six pairs of digits with ':' or '-' between them.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (i % 3 == 2) {
        if (c != ':' && c != '-') return {};
      } else if (std::isxdigit(c)) {
        hex.push_back(static_cast<char>(std::toupper(c)));
      } else {
        return {};
      }
    }
  } else if (text.size() == 12) {
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (!std::isxdigit(c)) return {};
      hex.push_back(static_cast<char>(std::toupper(c)));
    }
  } else {
    return {};
  }
  std::string out;
  for (std::size_t i = 0; i < 12; i += 2) {
    if (!out.empty()) out.push_back(':');
    out.append(hex, i, 2);
  }
  return out;
}

int FindHost(const std::vector<T_NAS_CONF>& servers, const std::string& host, std::string* why) {
  const auto pick = [&](const std::vector<int>& found, const char* what) {
    // Exactly one match wins. Two or more give -1 and list every matching host id. `pick` is only
    // called with a non-empty list.
    if (found.size() == 1) return found[0];
    if (why) {
      *why = std::to_string(found.size()) + " servers have the " + what + " '" + host + "':";
      for (int i : found) *why += " " + NasString(servers[static_cast<std::size_t>(i)], kNasFieldHostId);
      *why += "; name one by its host id";
    }
    return -1;
  };

  // A host id match is tried first. The servers' own ids are normalised too, so their stored case
  // and separators do not matter. MAC-shaped text that matches no server falls through to the
  // address and name checks instead of failing.
  if (const std::string mac = NormalizeMac(host); !mac.empty()) {
    const auto found =
        Matching(servers, [&](const T_NAS_CONF& c) { return NormalizeMac(c.tInfo.szHostId) == mac; });
    if (!found.empty()) return pick(found, "host id");
  }
  in_addr addr{};
  // inet_pton yields the address in network order, compared as is with each interface's current
  // and configured address. The interface count is capped at kNasMaxNetifs so a larger
  // byNetifCount cannot read past tNetif.
  if (inet_pton(AF_INET, host.c_str(), &addr) == 1) {
    const auto found = Matching(servers, [&](const T_NAS_CONF& c) {
      const int count = std::min<int>(c.tInfo.byNetifCount, kNasMaxNetifs);
      for (int p = 0; p < count; ++p)
        if (c.tInfo.tNetif[p].dwCurIpAddr == addr.s_addr || c.tInfo.tNetif[p].dwIpAddr == addr.s_addr)
          return true;
      return false;
    });
    if (!found.empty()) return pick(found, "address");
  }
  auto found =
      Matching(servers, [&](const T_NAS_CONF& c) { return NasString(c, kNasFieldServerName) == host; });
  // The case-insensitive match is only tried when no name matches exactly, so with servers "NAS"
  // and "nas", the text "nas" picks the second alone.
  if (found.empty()) {
    const std::string lower = Lower(host);
    found = Matching(servers,
                     [&](const T_NAS_CONF& c) { return Lower(NasString(c, kNasFieldServerName)) == lower; });
  }
  if (!found.empty()) return pick(found, "name");
  if (why) {
    *why = "no server '" + host + "' was found";
    *why += servers.empty() ? " (the scan found no server at all)"
                            : " (vantorix-cli scan lists the servers found)";
  }
  return -1;
}

}  // namespace quorvix::cli
