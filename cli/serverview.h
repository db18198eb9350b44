// SPDX-License-Identifier: GPL-3.0-or-later
// How the command-line console shows servers: a table of the servers found, every field of one
// server, and the same as JSON. Server-provided texts are shown as plain text: control
// characters never reach the terminal.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

#include "kernel/nasconf.h"

namespace quorvix::cli {

// The text with control and invisible format characters (bidirectional overrides included)
// replaced by '?', for a terminal.
std::string Printable(std::string_view utf8);

// Columns of text padded to their widest cell (in characters), two spaces apart; a header row
// first. Cells are made printable.
std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);

// "Ready", "Not ready", "Uninitialized", "Unknown".
std::string StatusText(int nStatus);
// "http://ADDR:PORT/" or "https://ADDR:PORT/" of the address where the portal answered; empty
// when none did.
std::string PortalUrl(const T_NAS_CONF& conf);

// One row per server: name, status, model, firmware, web portal, host id.
std::string ServerTable(const std::vector<T_NAS_CONF>& servers);
// Every field of one server, its interfaces and disks.
std::string ServerDetails(const T_NAS_CONF& conf);
Json::Value ServerJson(const T_NAS_CONF& conf);

// Compact-free, indented JSON text with a final line feed; texts stay UTF-8.
std::string JsonText(const Json::Value& value);

}  // namespace quorvix::cli
