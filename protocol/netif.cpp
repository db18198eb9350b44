// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/netif.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace quorvix {
// Keeps the process-wide interface allow-list and filters the machine's IPv4 addresses by it. The
// list is held in an optional behind one mutex: the first query fills it from QUORVIX_INTERFACES,
// SetAllowedInterfaces replaces it, and ResetAllowedInterfaces empties it so that the next query
// reads the variable again. Every query goes through ListLocked with the lock held, and an empty
// list admits every name.
inline namespace protocol {

namespace {

// Guards s_list. No other lock is taken while it is held.
std::mutex s_listLock;
// An engaged but empty vector is different from no value: it has already been read and means every
// interface, so the variable is not read again.
std::optional<std::vector<std::string>> s_list;  // empty optional: not read yet

// The caller must hold s_listLock. With the variable unset this splits "", which stores an empty
// vector.
const std::vector<std::string>& ListLocked() {
  if (!s_list) {
    const char* env = std::getenv("QUORVIX_INTERFACES");
    s_list = SplitInterfaceList(env ? env : "");
  }
  return *s_list;
}

// The empty-list case is what lets an unset allow-list pass every interface.
bool Contains(const std::vector<std::string>& list, std::string_view name) {
  return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Example: " eth0, ,lo\t" splits into " eth0", " " and "lo\t", which are trimmed to "eth0", "" and
// "lo", so the result is {"eth0", "lo"}.
std::vector<std::string> SplitInterfaceList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // Without a further comma the whole rest was the item, so the empty view ends the loop. A
    // trailing comma also ends it, with no empty item.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
  }
  return out;
}

void SetAllowedInterfaces(const std::vector<std::string>& names) {
  std::lock_guard lock(s_listLock);
  // Even an empty vector marks the list as read, so the variable is ignored until
  // ResetAllowedInterfaces.
  s_list = names;
}

void SetAllowedInterfaces(std::string_view list) {
  SetAllowedInterfaces(SplitInterfaceList(list));
}

void ResetAllowedInterfaces() {
  std::lock_guard lock(s_listLock);
  s_list.reset();
}

std::vector<std::string> AllowedInterfaces() {
  std::lock_guard lock(s_listLock);
  // Returns a copy, so the caller can use it after the lock is released.
  return ListLocked();
}

bool InterfaceAllowed(std::string_view name) {
  std::lock_guard lock(s_listLock);
  return Contains(ListLocked(), name);
}

bool InterfaceIndexAllowed(unsigned nIfIndex) {
  {
    // The lock is released before InterfaceAllowed, which takes the same non-recursive mutex
    // again.
    std::lock_guard lock(s_listLock);
    if (ListLocked().empty()) return true;
  }
  char name[IF_NAMESIZE] = {};
  // Once a list is set, an index with no interface name is refused.
  if (if_indextoname(nIfIndex, name) == nullptr) return false;
  return InterfaceAllowed(name);
}

int LocalAddresses(std::vector<T_LOCAL_ADDR>* pOut) {
  if (pOut == nullptr) return -1;
  pOut->clear();
  struct ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) return -1;
  // One copy is taken so that every address is checked against the same list without locking for
  // each entry.
  const std::vector<std::string> allowed = AllowedInterfaces();
  for (struct ifaddrs* ifa = head; ifa != nullptr; ifa = ifa->ifa_next) {
    if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET || ifa->ifa_name == nullptr) continue;
    // An address label such as "eth0:1" belongs to eth0.
    const std::string_view label(ifa->ifa_name);
    // Example: the label "eth0:1" with the list {"eth0"} fails the exact match, but its prefix
    // "eth0" matches. A label without ':' gets npos from find, so the prefix is the whole label.
    if (!Contains(allowed, label) && !Contains(allowed, label.substr(0, label.find(':')))) continue;
    T_LOCAL_ADDR a;
    a.strName = ifa->ifa_name;
    a.nIfIndex = if_nametoindex(ifa->ifa_name);
    a.dwAddr = reinterpret_cast<const struct sockaddr_in*>(ifa->ifa_addr)->sin_addr.s_addr;
    pOut->push_back(std::move(a));
  }
  freeifaddrs(head);
  return int(pOut->size());
}

}  // namespace protocol
}  // namespace quorvix
