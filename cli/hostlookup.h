// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the server a command names: by host id, by address, or by server name.
#pragma once

#include <string>
#include <vector>

#include "kernel/nasconf.h"

namespace quorvix::cli {

// The position in `servers` of the one server `host` names, tried in this order: its host id
// (letter case and ':' or '-' separators do not matter), an address of one of its interfaces
// (current or configured), its server name (exactly, else ignoring letter case). -1 when none
// or more than one matches; `why` then says which.
int FindHost(const std::vector<T_NAS_CONF>& servers, const std::string& host, std::string* why);

// "00:11:32:ab:cd:ef" or "00-11-32-AB-CD-EF" or "001132abcdef" as "00:11:32:AB:CD:EF"; empty for
// a text that is not a MAC address.
std::string NormalizeMac(const std::string& text);

}  // namespace quorvix::cli
