// SPDX-License-Identifier: GPL-3.0-or-later
// One virtual server as a fleet file describes it: the state it announces, its accounts, and
// the behaviour knobs that tests turn. Runtime state (power, running initialisation, ...) is
// kept apart by the fleet state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/nasinfo.h"

namespace quorvix::nassim {

struct T_SIM_ACCOUNT {
  std::string strUser;
  std::string strPassword;
};

// Initialisation steps in the order a server carries them out; the numbers are the ones the
// console shows for its four progress rows.
enum : int {
  kSimStepNone = 0,
  kSimStepVolume = 1,
  kSimStepAccount = 2,  // server name and administrator password
  kSimStepNetwork = 3,
  kSimStepDatetime = 4,
};

struct T_SIM_BEHAVIOUR {
  int nAnswerDelayMs = 0;                      // before every announcement and answer
  bool bSilent = false;                        // sends no discovery traffic at all
  bool bRefuseChanges = false;                 // configuration changes get nRefuseResult
  int nRefuseResult = -1;                      // nonzero
  std::vector<std::string> vecBlockedClients;  // dotted IPv4: login -266, changes refused
  int nFailInitAtStep = kSimStepNone;          // the initialisation fails when it reaches this step
  bool bWithdrawOnShutdown = true;             // shutdown and sleep send a withdrawal first
  int nBootMs = 1500;                          // restart pause, and wake-up to announcement
  int nInitStepMs = 500;                       // between two initialisation progress reports
  bool bFailFirmwareUpdate = false;            // the firmware update ends with status 8
  std::vector<int> vecFirmwareProgress;        // progress of update polls 1, 2, ... (last one repeats);
                                               // empty: 25 % more per poll
  int nPortalDelayMs = 0;                      // before every web-portal answer
  bool bOnlineServiceDown = false;             // register.cgi cannot reach the online service
};

// The volume made by an initialisation (or given by the fleet file); not announced.
struct T_SIM_VOLUME {
  int nRaidLevel = -1;  // -1 none; else the console's RAID level code
  std::vector<int> vecDiskSlots;
};

struct T_SIM_SERVER {
  // The announced state: byCommand 2, byPowerAction and byRaidLevel -1. szDateTime and the
  // interfaces' dwCurIpAddr are filled in when a packet is built.
  T_NAS_INFO info{};
  T_SIM_ACCOUNT admin;
  std::vector<T_SIM_ACCOUNT> vecPortalUsers;  // further web-portal accounts
  std::string strLanguage = "ENG";            // the portal account's language
  std::string strPortalAddress;               // dotted IPv4 the portal listens on; empty: chosen at start
  long long llClockOffsetSec = 0;             // server clock = this computer's clock + offset
  T_SIM_VOLUME volume;
  T_SIM_BEHAVIOUR behaviour;
};

// An account of the maker's online service, reached through every server's register.cgi.
struct T_ONLINE_ACCOUNT {
  std::string strEmail;
  std::string strPasswordMd5;  // lower-case hex, as the console sends it
  std::string strFirstName;
  std::string strLastName;
  int nCountry = 1;  // position in the country list, from 1
  int nUse = 1;      // position in the use list, from 1
  bool bNews = false;
  std::string strLanguage = "ENG";
  int nUserId = 0;  // assigned by the store
};

struct T_SIM_FLEET {
  std::vector<T_SIM_SERVER> vecServers;
  std::vector<T_ONLINE_ACCOUNT> vecOnlineAccounts;
};

}  // namespace quorvix::nassim
