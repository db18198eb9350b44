// SPDX-License-Identifier: GPL-3.0-or-later
// The interface allow-list: which local interfaces may send and receive discovery traffic.
// Unset, every interface takes part (the original design); set, only the named ones do. The
// default comes from QUORVIX_INTERFACES, a comma-separated list of interface names, read on
// first use; the demo and the tests use "lo" so that nothing leaves the machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvix {
inline namespace protocol {

struct T_LOCAL_ADDR {
  std::string strName;  // interface name
  unsigned nIfIndex;
  uint32_t dwAddr;  // IPv4 address, network byte order
};

// Replaces the allow-list. An empty list means every interface.
void SetAllowedInterfaces(const std::vector<std::string>& names);
// The same from a comma-separated text; blanks around names and empty entries are ignored.
void SetAllowedInterfaces(std::string_view list);
// Forgets a programmatic list; the next use reads QUORVIX_INTERFACES again.
void ResetAllowedInterfaces();

// The current list (empty: every interface).
std::vector<std::string> AllowedInterfaces();
bool InterfaceAllowed(std::string_view name);
bool InterfaceIndexAllowed(unsigned nIfIndex);

// The IPv4 addresses of the allowed interfaces, in the order the system lists them (loopback
// and interfaces without link included). Returns the count, or -1 when the system's list
// cannot be read.
int LocalAddresses(std::vector<T_LOCAL_ADDR>* pOut);

// Splits a comma-separated list of names.
std::vector<std::string> SplitInterfaceList(std::string_view list);

}  // namespace protocol
}  // namespace quorvix
