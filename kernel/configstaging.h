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
//   StageVolume(kernel, RAID_LEVEL_5, diskSlots);        // or StageStorageNeed(kernel, need)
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

}  // namespace quorvix
