// SPDX-License-Identifier: GPL-3.0-or-later
// T_NAS_INFO as JSON for qvpacket: member names are the record's field names, addresses are
// dotted text, sub-records are arrays of objects. Decoding writes only the fields that are
// set; encoding reads the same members back.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "protocol/nasinfo.h"

namespace quorvix::qvpacket {

// The fields of info that are set. pPlainPacket is the packet info was parsed from: it tells
// whether byPowerAction, byRaidLevel and bySleepSupport were sent, since 0 is a value for them.
Json::Value InfoToJson(const T_NAS_INFO& info, const uint8_t* pPlainPacket);

// Fills *pInfo from members named as InfoToJson writes them; absent members are 0 or empty,
// except byPowerAction, byRaidLevel and bySleepSupport (-1: not sent) and the three counts,
// which default to the length of their arrays. False with a one-line reason for an unknown
// member, a wrong type, a number out of range or a text longer than its field.
bool JsonToInfo(const Json::Value& v, T_NAS_INFO* pInfo, std::string* pWhy);

}  // namespace quorvix::qvpacket
