// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of vantorix-cli and what they share: options, messages, the way to the server a
// command names, and the login check every change starts with.
#pragma once

#include <json/value.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/clisession.h"
#include "kernel/nasconf.h"

namespace quorvix {
class CCtrlCgi;
}

namespace quorvix::cli {

inline constexpr char kProgram[] = "vantorix-cli";

// Everything the command line can set; each command reads what it needs.
struct T_OPTIONS {
  bool bJson = false;
  double dTimeout = 10.0;
  std::string strHost;
  std::string strUser = "admin";
  bool bPasswordStdin = false;
  bool bYes = false;
  std::string strAction;
  std::vector<std::string> vecMacs;
  std::vector<std::string> vecSettings;
  // firmware
  std::string strFile;
  bool bForgetPin = false;
  // account
  std::string strEmail;
  std::string strLanguage;
  std::string strFirstName;
  std::string strLastName;
  int nCountry = 0;
  int nUse = 0;
  int nNews = -1;  // -1: not given, else 0 or 1
  // mount
  std::string strShare;
  bool bRemember = false;
  // init
  bool bOneClick = false;
  std::string strStorage;  // capacity, protection or balanced; empty: chosen by the disk count
  std::string strName;
  std::string strRaid;
  std::string strDisks;  // "1,2,3": disk numbers as `info` shows them
};

// One setting of `set` (and of a custom `init`), checked.
struct T_SETTING {
  std::string strKey;
  std::string strValue;
};
// The key=value settings of `set`: kExitOk, or kExitUsage after saying what is wrong. A
// "password" key (its value is asked for) sets bNewPassword.
int ParseSettings(const std::vector<std::string>& args, std::vector<T_SETTING>& out, bool& bNewPassword);
// Stages them on the kernel's staged record of the server `conf`; true when anything differs.
// A setting the server cannot take (an interface it lacks, a mode its ports do not allow) sets rc
// to kExitUsage after saying so: nothing is to be sent then.
bool StageSettings(CNasKernel& kernel, const T_NAS_CONF& conf, const std::vector<T_SETTING>& settings,
                   int& rc);

// One line on standard error ("vantorix-cli: ..."), made printable; returns code.
int Fail(int code, const std::string& message);
void Print(const std::string& text);
void PrintJson(const Json::Value& value);
Clock::time_point After(std::chrono::duration<double> d);

// The server a command names, as the scan found it.
struct T_TARGET {
  T_NAS_CONF conf;
  std::string strHostId;
  std::string strName;
};

// Connects to the service (starting it when needed): kExitOk or kExitNoService.
int Connect(CCliSession& session);
// Connects, scans and finds the one server `host` names: kExitOk, kExitNoService or
// kExitNoServer.
int FindTarget(CCliSession& session, const std::string& host, T_TARGET& target);
// The listed record of the target now (the list changes as events come).
bool Current(CCliSession& session, const T_TARGET& target, T_NAS_CONF& conf, int* pIndex = nullptr);
// A password from standard input (--password-stdin: the next line) or asked on the terminal.
int ReadPassword(const T_OPTIONS& o, const std::string& prompt, std::string& password);
// A new password: read as ReadPassword does, asked twice on the terminal (the two must match),
// and checked against the servers' password rules. On failure it is wiped and the exit code
// returned.
int ReadNewPassword(const T_OPTIONS& o, const std::string& prompt, std::string& newPassword);
// The service's login check of the server's account, as the desktop console's login dialog
// makes it: kExitOk, kExitRefused, kExitBlocked, kExitNoAnswer, kExitNoService, kExitFailed.
// *ppszResult: "accepted", "rejected", "blocked", "no answer" or "failed".
int CheckLogin(CCliSession& session, const T_OPTIONS& o, const T_TARGET& target, const std::string& password,
               const char** ppszResult);
// A yes/no question on the terminal; false without a terminal.
bool Confirm(const std::string& question);

// Commands through the discovery service.
int CmdScan(const T_OPTIONS& o);
int CmdInfo(const T_OPTIONS& o);
int CmdLogin(const T_OPTIONS& o);
int CmdPower(const T_OPTIONS& o);
int CmdWol(const T_OPTIONS& o);
int CmdSet(const T_OPTIONS& o);
int CmdTimeZones(const T_OPTIONS& o);

// Why the last portal call of `cgi` failed, as a message about the server `name` and an exit
// code (kExitRefused, kExitNoAnswer, kExitKeyChanged, kExitUsage).
int PortalFail(const CCtrlCgi& cgi, const std::string& name, const std::string& what);

// Commands through a server's web portal.
int CmdFirmware(const T_OPTIONS& o);
// strAction: lists, check, signin, show, register, update.
int CmdAccount(const T_OPTIONS& o);

// Shared folders: the portal checks the account, then SMB lists or GVfs mounts.
int CmdShares(const T_OPTIONS& o);
int CmdMount(const T_OPTIONS& o);
// Initialisation of a new server (initcommand.cpp).
int CmdInit(const T_OPTIONS& o);

}  // namespace quorvix::cli
