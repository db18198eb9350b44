// SPDX-License-Identifier: GPL-3.0-or-later
// The changes that both consoles make, staged one way. The configuration sheet's pages and
// `vantorix-cli set` build their requests with these functions on top of the kernel's staging
// operations, so the same change sends the same request from either console.
//
//   if (!BeginConfigOf(kernel, hostId, user, password)) return;   // the server has gone
//   bool staged = StageServerName(kernel, "Office-2");              // only when the name differs
//   staged = StageNewPassword(kernel, newPassword, confirmation) || staged;
//   if (staged) kernel.ApplyConfig();                               // nothing staged: nothing sent
//
// What a user may type is fixed here too (the character sets and lengths), so the sheet's edits
// and the command line accept the same names and passwords.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "kernel/naskernel.h"

namespace quorvix {

// The characters of a server name and of an administrator password (the last one is a space),
// and their longest length in characters.
inline constexpr char kServerNameChars[] = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-";
inline constexpr char kPasswordChars[] =
    "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ~!@#$%^&* ";
inline constexpr int kServerNameMaxChars = 32;
inline constexpr int kPasswordMaxChars = 32;

// Whether a whole text is 1 to the longest length of those characters.
bool IsServerNameText(std::string_view text);
bool IsPasswordText(std::string_view text);

// Stages the configuration of the server with that host id: BeginConfig on its index now,
// checked against the record that was staged (an event may move the server between the two).
// False when the server is not listed.
bool BeginConfigOf(CNasKernel& kernel, const std::string& strHostId, const std::string& strUser,
                   const std::string& strPassword);

// Stages a new server name when it is not empty and differs from the staged server's name.
// True when it staged it.
bool StageServerName(CNasKernel& kernel, const std::string& strName);

// Stages a new administrator password when both entries are non-empty and equal. True when it
// staged it.
bool StageNewPassword(CNasKernel& kernel, const std::string& strNewPassword, const std::string& strConfirm);

// --- Initialisation -------------------------------------------------------------------------
//
// An initialisation is staged like a change, on the factory account, and sent with the
// initialisation mark:
//
//   BeginConfigOf(kernel, hostId, kFactoryUser, factoryPassword);
//   StageServerName(kernel, name);  StageNewPassword(kernel, password, password);
//   StageVolume(kernel, kRaidLevel5, diskSlots);        // or StageStorageNeed(kernel, need)
//   StageInitializationMark(kernel);
//   kernel.ApplyConfig();                           // progress comes through the init callback

// The administrator account a new server has; its password is a setting (the factory default
// comes with CAppSettings).
inline constexpr char kFactoryUser[] = "admin";

// Stages the volume: the RAID level code (raidrules.h), the number of disks and the slot of
// each, in order. False when nothing is staged or more than 16 disks are given.
bool StageVolume(CNasKernel& kernel, int nRaidLevel, std::span<const int> diskSlots);
// Stages a 1-click storage need (STORAGE_NEED_*): the server chooses the level from its disks.
bool StageStorageNeed(CNasKernel& kernel, int nNeed);
// Marks the staged request as an initialisation (field 25 set to 1).
bool StageInitializationMark(CNasKernel& kernel);

// --- Network -------------------------------------------------------------------------------

// Link aggregation modes: 0 no bonding, 1 LAN 1 + LAN 2, 2 LAN 3 + LAN 4, 3 both pairs.
inline constexpr int kLinkAggrModes = 4;
// Bonding modes of a bond: 0 Round-Robin ... 6 Adaptive Load Balancing.
inline constexpr int kBondingModes = 7;

// Whether a server with that many LAN ports can run the mode: mode 1 needs one pair, modes 2 and
// 3 two.
bool IsLinkAggrOffered(int mode, int lanPorts);

// The raw name of the interface that carries the default route in a mode: LAN port 0 for mode 0,
// bond 0 for modes 1 and 3, bond 1 for mode 2 ("LAN1", "LAGG1", "LAGG2").
std::string DefaultRouteNetif(const T_NAS_INFO& info, int mode);

// Stages a new link aggregation mode with its default-route interface when it differs from the
// staged record's. True when it staged it.
bool StageLinkAggregation(CNasKernel& kernel, int mode);

// What the user set for one interface.
struct T_NETIF_SETTING {
  int nType = kNetifTypeLan;  // ID_NETIF_TYPE
  int nNumber = 0;            // of that kind, from 0
  bool bAutomatic = true;     // DHCP
  std::string strAddress;     // dotted; used only for manual addressing
  std::string strNetmask;
  std::string strGateway;
  int nBonding = -1;  // a bond's mode; -1 keeps the server's (and for other interfaces)
};

// Stages one interface into entry `slot` of the request: its addressing, its addresses when
// manual, and a bond's mode when it differs from the server's. False (with the trace the
// configuration pages write) when the server has no such interface: it is left out.
bool StageNetifSlot(CNasKernel& kernel, int slot, const T_NETIF_SETTING& setting);

// Stages the number of interface entries the request fills. The server reads it with every
// request that touches the network, so it goes also when it is 0.
bool StageNetifCount(CNasKernel& kernel, int slots);

// Stages a DNS server (0 primary, 1 secondary) when it differs from the staged record's. A blank
// text stands for no server (0.0.0.0), as the server reports one. True when it staged it.
bool StageDns(CNasKernel& kernel, int which, const std::string& strAddress);

// --- Date and time -----------------------------------------------------------------------------

// Stages a time zone (a key of the server's time-zone table) when it differs. True when staged.
bool StageTimeZone(CNasKernel& kernel, const std::string& strZoneKey);
// Stages the date format (0-8) and the time format (0 12-hour, 1 24-hour), each when it differs
// from the staged record's; -1 leaves one as it is. True when it staged either.
bool StageDateTimeFormats(CNasKernel& kernel, int dateFormat, int timeFormat);
// Manual time: the time source 0 and the clock text (MMDDhhmmYYYY.ss).
bool StageManualTime(CNasKernel& kernel, const std::string& strClockText);
// NTP: the time source 1, the update frequency (0 daily, 1 weekly, 2 monthly) and the server.
bool StageNtp(CNasKernel& kernel, const std::string& strServer, int frequency);

}  // namespace quorvix
