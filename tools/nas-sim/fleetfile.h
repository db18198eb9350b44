// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet file: a JSON description of the virtual servers (and of the online accounts their
// portals know). It is read at the edge and checked member by member, so that a mistake is
// reported as "<file>: servers[2].interfaces[0].kind: ..." and never reaches the simulator.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

#include "tools/nas-sim/simserver.h"

namespace quorvix::nassim {

// Parses a fleet document. strSource names it in messages (a file path, "built-in fleet").
// On failure *pWhy holds one line: source, member path, what is wrong.
bool ParseFleet(std::string_view text, const std::string& strSource, T_SIM_FLEET* pFleet, std::string* pWhy);

// Reads and parses a fleet file.
bool LoadFleetFile(const std::string& strPath, T_SIM_FLEET* pFleet, std::string* pWhy);

// The built-in demo fleet (tools/nas-sim/fleets/default.json, compiled in).
const char* DefaultFleetText();
T_SIM_FLEET DefaultFleet();

// nCount generated servers for scale runs: varied models, disks and interfaces, distinct host
// ids and portal ports, every tenth one uninitialised, every eighth on https.
T_SIM_FLEET GenerateFleet(int nCount);
inline constexpr int kMaxFleetSize = 10000;
// How deep a fleet file (or a control-channel value) may nest.
inline constexpr int kMaxJsonDepth = 32;

// The fleet and one server in the file's own form; ParseFleet and ServerFromJson read it back.
Json::Value FleetToJson(const T_SIM_FLEET& fleet);
Json::Value ServerToJson(const T_SIM_SERVER& server);
// An online account in the fleet file's form; its password digest only when asked for.
Json::Value OnlineAccountToJson(const T_ONLINE_ACCOUNT& account, bool withPassword);

// One server object; strWhere prefixes messages ("fleet.json: servers[2]").
bool ServerFromJson(const Json::Value& v, const std::string& strWhere, T_SIM_SERVER* pServer,
                    std::string* pWhy);

// Checks that make sense only for the whole fleet: distinct host ids. On failure *pWhy names
// the source and both servers.
bool CheckFleet(const T_SIM_FLEET& fleet, const std::string& strSource, std::string* pWhy);

// Text helpers shared with the request checks.
bool ValidUtf8Text(std::string_view text);               // valid UTF-8 without control characters
bool ValidMacText(std::string_view text);                // six two-digit hex groups joined by ':'
bool ParseIpv4(std::string_view text, uint32_t* pAddr);  // dotted quad -> network order
std::string Ipv4Text(uint32_t dwAddr);                   // network order -> dotted quad
std::string Md5Hex(std::string_view text);               // lower-case hex MD5

}  // namespace quorvix::nassim
