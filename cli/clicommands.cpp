// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clicommands.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <QDateTime>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "cli/hostlookup.h"
#include "cli/secretprompt.h"
#include "cli/serverview.h"
#include "cli/vantorixcli.h"
#include "common/commfunc.h"
#include "common/computerformats.h"
#include "common/langstring.h"
#include "common/timezonetable.h"
#include "kernel/configstaging.h"
#include "platform/fd.h"

namespace quorvix::cli {
namespace {

using namespace std::chrono_literals;

// The failure messages in CheckLogin and CmdSet spell out "10 s" and "60 s", so changing these
// waits means changing those texts too.
constexpr auto kLoginWait = 10s;   // as the desktop console's login check
constexpr auto kConfigWait = 60s;  // as the configuration sheet's wait
constexpr auto kProbeWait = 3s;    // for the portal probes of a server just found

}  // namespace

int Fail(int code, const std::string& message) {
  // Printable is applied to the message before it is written, and the returned code lets callers
  // report and exit in one statement.
  std::fprintf(stderr, "%s: %s\n", kProgram, Printable(message).c_str());
  return code;
}

void Print(const std::string& text) {
  // fwrite with an explicit size writes the whole text. The flush makes each piece reach a pipe at
  // once, before the next, possibly slow, service step.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void PrintJson(const Json::Value& value) {
  Print(JsonText(value));
}

Clock::time_point After(std::chrono::duration<double> d) {
  // Turns seconds, which may be fractional, into a deadline on the session clock. For example, a
  // dTimeout of 2.5 gives now plus 2500 ms; the cast truncates anything finer than a clock tick.
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(d);
}

int Connect(CCliSession& session) {
  // The kernel has said why on standard error ("cannot reach the discovery service: ...").
  if (!session.Start(nullptr)) return kExitNoService;
  return kExitOk;
}

int FindTarget(CCliSession& session, const std::string& host, T_TARGET& target) {
  if (int rc = Connect(session); rc != kExitOk) return rc;
  // The whole scan, so that a name that two servers share is noticed.
  const bool bFinished = session.ScanAndWait(After(10s));
  // A scan that ended because the service dropped is reported as a lost service, not as a missing
  // server.
  if (!session.kernel().IsConnected()) return Fail(kExitNoService, "the discovery service went away");
  std::string why;
  const auto servers = session.kernel().GetAllNas();
  const int i = FindHost(servers, host, &why);
  // When the scan ran out of time, that is added to the reason, because the server may simply not
  // have announced itself yet.
  if (i < 0) return Fail(kExitNoServer, why + (bFinished ? "" : "; the scan did not finish in time"));
  // The conf is only a snapshot from the scan. Later steps find the server again by strHostId
  // through Current, because list positions can change.
  target.conf = servers[static_cast<std::size_t>(i)];
  target.strHostId = NasString(target.conf, kNasFieldHostId);
  target.strName = NasString(target.conf, kNasFieldServerName);
  return kExitOk;
}

// The listed record of the target now (the list changes as events come).
bool Current(CCliSession& session, const T_TARGET& target, T_NAS_CONF& conf, int* pIndex) {
  // The server is looked up by host id each time. *pIndex is set even when the server is gone, to
  // -1 in that case, so callers can tell a missing server from a failed GetNasConf.
  const int index = session.kernel().FindIndex(target.strHostId);
  if (pIndex) *pIndex = index;
  return index >= 0 && session.kernel().GetNasConf(index, conf);
}

int ReadPassword(const T_OPTIONS& o, const std::string& prompt, std::string& password) {
  std::string why;
  if (o.bPasswordStdin) {
    // With --password-stdin the first line of standard input is the password, with no prompt. An
    // empty line is refused below, just like an empty typed answer.
    if (!ReadSecretLine(stdin, password)) return Fail(kExitUsage, "no password on standard input");
  } else if (!PromptSecret(prompt, password, &why)) {
    return Fail(kExitUsage, why);
  }
  if (password.empty()) return Fail(kExitUsage, "the password is empty");
  return kExitOk;
}

int ReadNewPassword(const T_OPTIONS& o, const std::string& prompt, std::string& newPassword) {
  std::string confirm;
  int rc = ReadPassword(o, prompt, newPassword);
  // Only a typed password is asked for twice. Standard input gives exactly one line, so no
  // confirmation is read there.
  if (rc == kExitOk && !o.bPasswordStdin) rc = ReadPassword(o, "New password again: ", confirm);
  if (rc == kExitOk && !o.bPasswordStdin && confirm != newPassword)
    rc = Fail(kExitUsage, "the two new passwords differ");
  if (rc == kExitOk && !IsPasswordText(newPassword))
    rc = Fail(kExitUsage, "a password has 1 to 32 letters, digits, spaces and ~!@#$%^&*");
  // The confirmation is always wiped. The new password is wiped only on failure; on success the
  // caller holds it and must wipe it itself, as CmdSet does once it is finished.
  WipeText(confirm);
  if (rc != kExitOk) WipeText(newPassword);
  return rc;
}

// The login check every change starts with, as the desktop console's login dialog.
int CheckLogin(CCliSession& session, const T_OPTIONS& o, const T_TARGET& target, const std::string& password,
               const char** ppszResult) {
  int index = -1;
  T_NAS_CONF conf;
  if (!Current(session, target, conf, &index)) return Fail(kExitNoServer, "'" + target.strName + "' is gone");
  // False here means the request never reached the service. The exit code then tells a dropped
  // connection (kExitNoService) from a plain refusal to accept the task (kExitFailed).
  if (!session.kernel().Login(index, o.strUser, password))
    return Fail(session.kernel().IsConnected() ? kExitFailed : kExitNoService,
                "the login check could not be handed to the service");
  // Waits for this host's task result, for at most kLoginWait. Until this point *ppszResult keeps
  // the caller's default (the callers pass "failed").
  const auto result = session.WaitTaskResult(target.strHostId, After(kLoginWait));
  if (!result) {
    *ppszResult = "no answer";
    return Fail(session.kernel().IsConnected() ? kExitNoAnswer : kExitNoService,
                target.strName + " did not answer the login check within 10 s");
  }
  // Only accepted and blocked are told apart; every other result code counts as a rejected user
  // name or password.
  switch (result->nResult) {
    case kNasLoginAccepted:
      *ppszResult = "accepted";
      return kExitOk;
    case kNasLoginBlocked:
      *ppszResult = "blocked";
      return Fail(kExitBlocked,
                  "login failed: " + target.strName + " has blocked the address of this computer");
    default:
      *ppszResult = "rejected";
      return Fail(kExitRefused,
                  "authentication failed: " + target.strName + " rejected the user name or password");
  }
}

bool Confirm(const std::string& question) {
  // Opens the terminal directly, so the question still reaches the user when standard input
  // carries the password or standard output is piped. With no terminal the answer is treated as
  // "no".
  platform::UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty) return false;
  const std::string prompt = question + " [y/N] ";
  if (::write(tty.get(), prompt.data(), prompt.size()) < 0) return false;
  std::string answer;
  char c;
  while (::read(tty.get(), &c, 1) == 1 && c != '\n') answer.push_back(c);
  return answer == "y" || answer == "Y" || answer == "yes";
}

// --- Commands through the discovery service
// ----------------------------------------------------------------------------------

int CmdScan(const T_OPTIONS& o) {
  CCliSession session(kProgram);
  if (int rc = Connect(session); rc != kExitOk) return rc;
  // One deadline covers both the scan and the portal probes, so the whole command takes about
  // dTimeout seconds, not twice that.
  const auto deadline = After(std::chrono::duration<double>(o.dTimeout));
  const bool bFinished = session.ScanAndWait(deadline);
  if (!session.kernel().IsConnected()) return Fail(kExitNoService, "the discovery service went away");
  // The portal column needs the servers' portals probed; that follows each announcement.
  session.WaitProbed(deadline);
  if (!bFinished)
    std::fprintf(stderr, "%s: the scan did not finish within %g s; the list may be incomplete\n", kProgram,
                 o.dTimeout);
  // The list is printed even when the scan did not finish. The warning above and the exit code are
  // what mark it as possibly incomplete.
  const auto servers = session.kernel().GetAllNas();
  if (o.bJson) {
    Json::Value list(Json::arrayValue);
    for (const auto& c : servers) list.append(ServerJson(c));
    PrintJson(list);
  } else if (servers.empty()) {
    Print("No server found.\n");
  } else {
    Print(ServerTable(servers));
  }
  // A list without the scan's end may miss servers: scripts must be able to tell.
  return bFinished ? kExitOk : kExitNoAnswer;
}

int CmdInfo(const T_OPTIONS& o) {
  CCliSession session(kProgram);
  T_TARGET target;
  if (int rc = FindTarget(session, o.strHost, target); rc != kExitOk) return rc;
  // Gives the portal probes of this one server up to kProbeWait. If the server dropped out of the
  // list meanwhile, Current fails and the scan's snapshot is printed instead.
  session.WaitProbed(After(kProbeWait), target.strHostId);
  T_NAS_CONF conf = target.conf;
  Current(session, target, conf);
  if (o.bJson) {
    PrintJson(ServerJson(conf));
  } else {
    Print(ServerDetails(conf));
  }
  return kExitOk;
}

int CmdLogin(const T_OPTIONS& o) {
  CCliSession session(kProgram);
  T_TARGET target;
  if (int rc = FindTarget(session, o.strHost, target); rc != kExitOk) return rc;
  std::string password;
  if (int rc =
          ReadPassword(o, "Password of " + o.strUser + " on " + Printable(target.strName) + ": ", password);
      rc != kExitOk)
    return rc;
  // Stays "failed" when CheckLogin stops before waiting for an answer, i.e. the server is gone or
  // the request could not be handed over.
  const char* pszResult = "failed";
  const int rc = CheckLogin(session, o, target, password, &pszResult);
  WipeText(password);
  // JSON is printed whether the login passed or not. Plain text is printed only on success,
  // because failures were already reported on standard error.
  if (o.bJson) {
    Json::Value v(Json::objectValue);
    v["hostId"] = target.strHostId;
    v["name"] = target.strName;
    v["result"] = pszResult;
    PrintJson(v);
  } else if (rc == kExitOk) {
    Print("Login accepted by " + Printable(target.strName) + ".\n");
  }
  return rc;
}

int CmdPower(const T_OPTIONS& o) {
  // Maps each action word to the code sent and the verb phrase used in the question and the
  // report. The phrase must read correctly after "to".
  static const std::map<std::string, std::pair<int, const char*>> kActions = {
      {"restart", {kNasPowerRestart, "restart"}},
      {"sleep", {kNasPowerSleep, "put to sleep"}},
      {"shutdown", {kNasPowerShutdown, "shut down"}},
  };
  // at() throws std::out_of_range for any word other than the three keys.
  const auto action = kActions.at(o.strAction);
  CCliSession session(kProgram);
  T_TARGET target;
  if (int rc = FindTarget(session, o.strHost, target); rc != kExitOk) return rc;
  const std::string name = Printable(target.strName);
  // These checks use the scan's snapshot and run before the password is asked for. Sleep is
  // refused unless kNasFieldSleepSupport is exactly 1.
  if (NasStatus(target.conf) == kNasStatusUninitialized)
    return Fail(kExitRefused, target.strName + " is not initialized yet");
  if (action.first == kNasPowerSleep && NasValue(target.conf, kNasFieldSleepSupport) != 1)
    return Fail(kExitRefused, target.strName + " cannot be put to sleep");
  std::string password;
  if (int rc = ReadPassword(o, "Password of " + o.strUser + " on " + name + ": ", password); rc != kExitOk)
    return rc;
  const char* pszLogin = "failed";
  int rc = CheckLogin(session, o, target, password, &pszLogin);
  // As the desktop console: the account first, then the question.
  if (rc == kExitOk && !o.bYes &&
      !Confirm("All connections will be terminated. Are you sure you want to " + std::string(action.second) +
               " " + name + "?"))
    rc = Fail(kExitUsage, std::string("not confirmed: nothing was sent") +
                              (isatty(STDIN_FILENO) ? "" : " (give --yes when there is no terminal)"));
  bool bSent = false;
  if (rc == kExitOk) {
    int index = -1;
    T_NAS_CONF conf;
    // The index is looked up again, because the list may have changed during the login wait and
    // the question.
    if (!Current(session, target, conf, &index)) {
      rc = Fail(kExitNoServer, "'" + target.strName + "' is gone");
    } else if (!session.kernel().PowerAction(index, action.first, o.strUser, password)) {
      rc = Fail(kExitFailed, "the request could not be handed to the service");
    } else {
      // bSent means only that the service took the request; this command does not wait for the
      // server to act on it.
      bSent = true;
    }
  }
  WipeText(password);
  if (o.bJson) {
    Json::Value v(Json::objectValue);
    v["hostId"] = target.strHostId;
    v["name"] = target.strName;
    v["action"] = o.strAction;
    v["login"] = pszLogin;
    v["sent"] = bSent;
    PrintJson(v);
  } else if (rc == kExitOk) {
    Print("Asked " + name + " to " + action.second + ".\n");
  }
  return rc;
}

int CmdWol(const T_OPTIONS& o) {
  std::vector<std::string> macs;
  // Every MAC is checked before connecting, so one malformed address means nothing is sent at all.
  for (const std::string& text : o.vecMacs) {
    const std::string mac = NormalizeMac(text);
    if (mac.empty())
      return Fail(kExitUsage, "'" + text + "' is not a MAC address (give it as 00:11:32:AB:CD:EF)");
    macs.push_back(mac);
  }
  CCliSession session(kProgram);
  if (int rc = Connect(session); rc != kExitOk) return rc;
  Json::Value sent(Json::arrayValue);
  for (const std::string& mac : macs) {
    // The first failure stops the loop. Wake-ups already handed over stay sent, but in JSON mode
    // the early return skips the list of them.
    if (!session.kernel().WakeOnLan(mac))
      return Fail(kExitFailed, "the wake-up of " + mac + " could not be handed to the service");
    sent.append(mac);
    if (!o.bJson) Print("Wake-on-LAN sent to " + mac + ".\n");
  }
  if (o.bJson) {
    Json::Value v(Json::objectValue);
    v["woken"] = sent;
    PrintJson(v);
  }
  return kExitOk;
}

namespace {

bool IsDottedQuad(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool IsHostName(const std::string& text) {
  if (text.empty() || text.size() > 63) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return text.front() != '-' && text.front() != '.';
}

// The server's time-zone name for a text, in the table's spelling; empty when none.
std::string TimeZoneKey(const std::string& text) {
  const CTimeZoneTable table;
  const QString wanted = QString::fromStdString(text);
  // A linear, case-insensitive search through the whole table. The key is returned as the table
  // spells it, and that spelling is also what the server later reports and what CmdSet compares
  // against.
  for (int i = 0; i < table.GetCount(); ++i) {
    T_NAS_TZ entry;
    if (table.GetEntry(i, entry) && entry.strKey.compare(wanted, Qt::CaseInsensitive) == 0)
      return entry.strKey.toStdString();
  }
  return {};
}

// An interface key: "if.LAN2.addr" -> ("LAN2", "addr"). False for other keys.
bool SplitInterfaceKey(const std::string& key, std::string& netif, std::string& field) {
  if (key.rfind("if.", 0) != 0) return false;
  const auto dot = key.rfind('.');
  // The dot must come after "if.". For example, "if.addr" (last dot at 2) and "if..addr" (at 3)
  // are refused. A name may itself contain dots: "if.a.b.addr" gives ("A.B", "addr").
  if (dot <= 3) return false;
  netif = key.substr(3, dot - 3);
  field = key.substr(dot + 1);
  // The name is upper-cased so that "if.lan2.addr" and "if.LAN2.addr" count as the same key when
  // duplicates are checked and when interfaces are matched.
  for (char& c : netif) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return !netif.empty();
}

// The position of each name in these lists is the number that is staged. Reordering any of them
// would change what the server is sent.
constexpr const char* kFrequencies[] = {"daily", "weekly", "monthly"};
constexpr const char* kDateFormatNames[] = {"YYYY/MM/DD", "YYYY-MM-DD", "YYYY.MM.DD",
                                            "MM/DD/YYYY", "MM-DD-YYYY", "MM.DD.YYYY",
                                            "DD/MM/YYYY", "DD-MM-YYYY", "DD.MM.YYYY"};
constexpr const char* kBondingNames[] = {"round-robin", "active-backup", "xor", "broadcast",
                                         "802.3ad",     "tlb",           "alb"};

// The index of a name in a list (any letter case), or of a number below the list's size; -1 else.
template <std::size_t N>
int IndexOfName(const std::string& text, const char* const (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (strcasecmp(text.c_str(), names[i]) == 0 || text == std::to_string(i)) return static_cast<int>(i);
  return -1;
}

// "2013-03-07T09:05:04" (or with a space) in the server's clock form; "now" is this computer's
// local time. Empty when the text is neither.
std::string ClockTextOf(const std::string& text) {
  QDateTime when;
  if (text == "now") {
    when = QDateTime::currentDateTime();
  } else {
    QString t = QString::fromStdString(text);
    // "2013-03-07 09:05:04" becomes "2013-03-07T09:05:04", which Qt::ISODate parses. A time with
    // no zone is read as local time.
    t.replace(QLatin1Char(' '), QLatin1Char('T'));
    when = QDateTime::fromString(t, Qt::ISODate);
  }
  // Years outside 1970 to 9999 count as not a time, just like text that does not parse.
  if (!when.isValid() || when.date().year() < 1970 || when.date().year() > 9999) return {};
  return FormatServerDateTime(when.date(), when.time()).toStdString();
}

}  // namespace

int ParseSettings(const std::vector<std::string>& args, std::vector<T_SETTING>& out, bool& bNewPassword) {
  static const std::set<std::string> kKeys = {"name", "password",    "dns1",          "dns2",
                                              "ntp",  "timezone",    "ntp-frequency", "time",
                                              "lagg", "date-format", "time-format"};
  static const std::set<std::string> kInterfaceFields = {"dhcp", "addr", "mask", "gateway", "bonding"};
  static const std::string kKeyList =
      "name, password, dns1, dns2, ntp, ntp-frequency, time, timezone, date-format, time-format, lagg, "
      "if.NAME.dhcp, if.NAME.addr, if.NAME.mask, if.NAME.gateway, if.NAME.bonding";
  std::set<std::string> seen;
  bNewPassword = false;
  for (const std::string& arg : args) {
    // The key is everything before the first '=', and the value everything after it. A bare "name"
    // keeps eq at npos, which is how "key" is told from "key=" with an empty value.
    const auto eq = arg.find('=');
    std::string key = arg.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    std::string netif, field;
    const bool bInterface = SplitInterfaceKey(key, netif, field);
    if (bInterface) {
      if (!kInterfaceFields.count(field))
        return Fail(kExitUsage,
                    "unknown interface setting '" + field + "' (dhcp, addr, mask, gateway, bonding)");
      // The key is rebuilt from the upper-cased name, so the duplicate check and the stored
      // setting both use one spelling.
      key = "if." + netif + "." + field;
    } else if (!kKeys.count(key)) {
      return Fail(kExitUsage, "unknown setting '" + key + "' (" + kKeyList + ")");
    }
    if (!seen.insert(key).second) return Fail(kExitUsage, "'" + key + "' is given twice");
    if (key == "password") {
      // A password on the command line can be read by every user of the computer.
      if (eq != std::string::npos && value != "-")
        return Fail(
            kExitUsage,
            "a password on the command line can be read by other users: write 'password' alone and type "
            "it when asked, or give it on standard input with --password-stdin");
      // The password never goes into out; only the flag is set, and CmdSet reads it later. Only
      // "password" alone or "password=-" reaches this point.
      bNewPassword = true;
      continue;
    }
    if (eq == std::string::npos) return Fail(kExitUsage, "'" + key + "' needs a value: " + key + "=...");
    if (key == "name") {
      if (!IsServerNameText(value))
        return Fail(kExitUsage, "a server name has 1 to 32 letters, digits and '-'");
    } else if (key == "dns1" || key == "dns2") {
      // Empty: no server.
      if (!value.empty() && (!IsDottedQuad(value) || !IsValidIPv4(value)))
        return Fail(kExitUsage, "'" + value + "' is not a usable IPv4 address for " + key);
    } else if (key == "ntp") {
      if (!IsHostName(value))
        return Fail(kExitUsage, "'" + value + "' is not a host name or address for ntp");
    } else if (key == "timezone") {
      const std::string zone = TimeZoneKey(value);
      if (zone.empty())
        return Fail(kExitUsage, "'" + value + "' is not a time zone of the server ('" + kProgram +
                                    " timezones' lists them)");
      // From here on, values are kept in the form that is staged. The time zone becomes the
      // table's key, and the lists below become index text.
      value = zone;
    } else if (key == "ntp-frequency") {
      const int f = IndexOfName(value, kFrequencies);
      if (f < 0) return Fail(kExitUsage, "ntp-frequency is daily, weekly or monthly");
      value = std::to_string(f);
    } else if (key == "time") {
      value = ClockTextOf(value);
      if (value.empty()) return Fail(kExitUsage, "time is 'now' or a local time like 2013-03-07T09:05:04");
    } else if (key == "lagg") {
      // lagg stays as its digit text; StageSettings turns it into a number and checks it against
      // the server's LAN ports.
      if (value.size() != 1 || value[0] < '0' || value[0] > '3')
        return Fail(kExitUsage,
                    "lagg is 0 (no bonding), 1 (LAN 1 + LAN 2), 2 (LAN 3 + LAN 4) or 3 (both pairs)");
    } else if (key == "date-format") {
      const int f = IndexOfName(value, kDateFormatNames);
      if (f < 0)
        return Fail(kExitUsage, "date-format is one of YYYY/MM/DD ... DD.MM.YYYY, or its number 0-8");
      value = std::to_string(f);
    } else if (key == "time-format") {
      if (value != "12" && value != "24") return Fail(kExitUsage, "time-format is 12 or 24");
      value = value == "12" ? "0" : "1";
    } else if (field == "dhcp") {
      if (value != "yes" && value != "no") return Fail(kExitUsage, "'" + key + "' is yes or no");
    } else if (field == "bonding") {
      const int b = IndexOfName(value, kBondingNames);
      if (b < 0)
        return Fail(
            kExitUsage,
            "'" + key + "' is round-robin, active-backup, xor, broadcast, 802.3ad, tlb or alb (or 0-6)");
      value = std::to_string(b);
    } else if (bInterface) {
      // Only the form of addr, mask and gateway is checked here. Whether they fit together is
      // checked in InterfaceSettings, against the server's current values.
      if (!IsDottedQuad(value)) return Fail(kExitUsage, "'" + value + "' is not an IPv4 address for " + key);
    }
    out.push_back({key, value});
  }
  if (seen.count("time") && (seen.count("ntp") || seen.count("ntp-frequency")))
    return Fail(kExitUsage, "time sets the clock by hand: it does not go with ntp or ntp-frequency");
  // "password" alone leaves out empty but is still a change, so only a call with neither settings
  // nor password is refused.
  if (out.empty() && !bNewPassword) return Fail(kExitUsage, "nothing to set");
  return kExitOk;
}

namespace {

// The interfaces the settings name, with what they set on top of the server's values; the
// checks the desktop console's interface pages make. False (with the message printed) when one
// is wrong.
bool InterfaceSettings(const std::vector<T_SETTING>& settings, const T_NAS_CONF& conf,
                       std::vector<T_NETIF_SETTING>& out, std::vector<std::string>& names, int& rc) {
  // byName holds one setting per interface, and names keeps them in the order they first appear in
  // the arguments. That order later becomes the staged slot order.
  std::map<std::string, T_NETIF_SETTING> byName;
  for (const T_SETTING& s : settings) {
    std::string netif, field;
    if (!SplitInterfaceKey(s.strKey, netif, field)) continue;
    if (!byName.count(netif)) {
      int position = -1;
      // Only the first byNetifCount entries are searched, capped at kNasMaxNetifs. If two entries
      // have the same name, the later one wins.
      for (int i = 0; i < std::min<int>(conf.tInfo.byNetifCount, kNasMaxNetifs); ++i)
        if (NetifString(conf, i, kNetifFieldName) == netif) position = i;
      if (position < 0) {
        rc = Fail(kExitUsage,
                  "the server has no interface " + netif + " ('" + kProgram + " info' lists them)");
        return false;
      }
      T_NETIF_SETTING setting;
      const uint32_t flags = conf.tInfo.tNetif[position].dwFlags;
      // The low four bits of dwFlags give the type minus one, and the next four bits give the
      // number. For example, 0x21 gives type 2 and number 2.
      setting.nType = static_cast<int>(flags & 0xF) + 1;
      setting.nNumber = static_cast<int>((flags >> 4) & 0xF);
      // Each interface starts from the server's current values, so fields the arguments leave out
      // keep what the server has.
      setting.bAutomatic = NetifValue(conf, position, kNetifFieldAddrMode) != 0;
      setting.strAddress = NetifString(conf, position, kNetifFieldIp);
      setting.strNetmask = NetifString(conf, position, kNetifFieldNetmask);
      setting.strGateway = NetifString(conf, position, kNetifFieldGateway);
      byName[netif] = setting;
      names.push_back(netif);
    }
    T_NETIF_SETTING& setting = byName[netif];
    if (field == "dhcp") setting.bAutomatic = s.strValue == "yes";
    // Settings are applied in argument order, so order matters. "dhcp=yes" followed by "addr=…"
    // ends static, while "addr=…" followed by "dhcp=yes" ends automatic, keeping the new address.
    if (field == "addr" || field == "mask" || field == "gateway") setting.bAutomatic = false;
    if (field == "addr") setting.strAddress = s.strValue;
    if (field == "mask") setting.strNetmask = s.strValue;
    if (field == "gateway") setting.strGateway = s.strValue;
    if (field == "bonding") {
      if (setting.nType != kNetifTypeLagg) {
        rc = Fail(kExitUsage, netif + " is not a bond: it has no bonding mode");
        return false;
      }
      // stoi cannot fail here, because ParseSettings already turned the bonding value into a digit
      // from 0 to 6.
      setting.nBonding = std::stoi(s.strValue);
    }
  }
  for (const std::string& netif : names) {
    const T_NETIF_SETTING& setting = byName[netif];
    if (!setting.bAutomatic) {
      // Only static interfaces are checked. A result of 1 passes; the two named error codes and 0
      // get their own messages, and any other value is reported as a bad IP address.
      const int same = IsSameSubnet(setting.strAddress, setting.strNetmask, setting.strGateway);
      const char* what = same == kSubnetBadMask      ? "subnet mask is invalid"
                         : same == kSubnetBadGateway ? "default gateway is invalid"
                         : same == 0                 ? "address and default gateway are not in one subnet"
                         : same == 1                 ? nullptr
                                                     : "IP address is invalid";
      if (what) {
        rc = Fail(kExitUsage, "the " + netif + " " + what + " (" + setting.strAddress + " " +
                                  setting.strNetmask + " gateway " + setting.strGateway + ")");
        return false;
      }
    }
    out.push_back(setting);
  }
  return true;
}

}  // namespace

bool StageSettings(CNasKernel& kernel, const T_NAS_CONF& conf, const std::vector<T_SETTING>& settings,
                   int& rc) {
  // Every setting is staged as the desktop console's pages stage it, so both send the same
  // request for the same change.
  bool bStaged = false;
  const std::string serverName = NasString(conf, kNasFieldServerName);

  std::map<std::string, std::string> value;
  // Later settings would overwrite earlier ones, but ParseSettings has already refused duplicate
  // keys, so each key has exactly one value.
  for (const T_SETTING& s : settings) value[s.strKey] = s.strValue;
  std::vector<T_NETIF_SETTING> netifs;
  std::vector<std::string> netifNames;
  // When an interface setting is wrong, nothing at all is staged and rc already holds the usage
  // failure.
  if (InterfaceSettings(settings, conf, netifs, netifNames, rc)) {
    // The stage call comes before "|| bStaged" so it always runs. If written the other way round,
    // short-circuiting would skip every stage after the first one that succeeded.
    if (value.count("name")) bStaged = StageServerName(kernel, value["name"]) || bStaged;
    // The date and time page: zone, formats, then the time source.
    if (value.count("timezone")) bStaged = StageTimeZone(kernel, value["timezone"]) || bStaged;
    if (value.count("date-format") || value.count("time-format"))
      bStaged =
          StageDateTimeFormats(kernel, value.count("date-format") ? std::stoi(value["date-format"]) : -1,
                               value.count("time-format") ? std::stoi(value["time-format"]) : -1) ||
          bStaged;
    if (value.count("time")) bStaged = StageManualTime(kernel, value["time"]) || bStaged;
    if (value.count("ntp") || value.count("ntp-frequency")) {
      // NTP is staged as a pair. A new server keeps the current frequency, a new frequency keeps
      // the current server, and a negative interval from the server is raised to 0.
      const std::string server = value.count("ntp") ? value["ntp"] : NasString(conf, kNasFieldNtpServer);
      const int frequency = value.count("ntp-frequency") ? std::stoi(value["ntp-frequency"])
                                                         : std::max(0, NasValue(conf, kNasFieldNtpInterval));
      if (server.empty()) {
        rc = Fail(kExitUsage, serverName + " has no NTP server: give one with ntp=HOST");
      } else {
        bStaged = StageNtp(kernel, server, frequency) || bStaged;
      }
    }
    // The network page: the layout, the interfaces in slots from 0, their count, the DNS.
    const bool bNetwork =
        value.count("lagg") || value.count("dns1") || value.count("dns2") || !netifs.empty();
    if (value.count("lagg")) {
      const int mode = std::stoi(value["lagg"]);
      // IsLinkAggrOffered decides whether the server's LAN port count allows the mode. A refusal
      // sets rc but leaves the other stages in place; CmdSet then sends nothing.
      if (!IsLinkAggrOffered(mode, NetifCount(conf.tInfo, kNetifTypeLan)))
        rc = Fail(kExitUsage, serverName + " has " + std::to_string(NetifCount(conf.tInfo, kNetifTypeLan)) +
                                  " LAN ports: lagg=" + value["lagg"] + " needs more");
      else
        bStaged = StageLinkAggregation(kernel, mode) || bStaged;
    }
    int slot = 0;
    // Interfaces go into slots 0, 1, … in argument order. The first slot that cannot be staged
    // stops the loop, and slot then counts only the staged ones.
    for (const T_NETIF_SETTING& netif : netifs) {
      if (!StageNetifSlot(kernel, slot, netif)) {
        rc = Fail(kExitUsage, "the server has no interface " + netifNames[static_cast<std::size_t>(slot)]);
        break;
      }
      ++slot;
    }
    bStaged = slot > 0 || bStaged;
    if (value.count("dns1")) bStaged = StageDns(kernel, 0, value["dns1"]) || bStaged;
    if (value.count("dns2")) bStaged = StageDns(kernel, 1, value["dns2"]) || bStaged;
    // The count is staged only when network settings were asked for and something was staged. It
    // can be 0 when only dns or lagg changed.
    if (bNetwork && bStaged) StageNetifCount(kernel, slot);
  }
  return bStaged;
}

int CmdSet(const T_OPTIONS& o) {
  std::vector<T_SETTING> settings;
  bool bNewPassword = false;
  // The arguments are checked before anything is contacted, so a wrong setting costs no scan and
  // no password prompt.
  if (int rc = ParseSettings(o.vecSettings, settings, bNewPassword); rc != kExitOk) return rc;

  CCliSession session(kProgram);
  T_TARGET target;
  if (int rc = FindTarget(session, o.strHost, target); rc != kExitOk) return rc;
  const std::string name = Printable(target.strName);
  if (NasStatus(target.conf) == kNasStatusUninitialized)
    return Fail(kExitRefused, target.strName + " is not initialized yet");

  std::string password, newPassword;
  if (int rc = ReadPassword(o, "Password of " + o.strUser + " on " + name + ": ", password); rc != kExitOk)
    return rc;
  if (bNewPassword) {
    if (int rc = ReadNewPassword(o, "New password for " + o.strUser + " on " + name + ": ", newPassword);
        rc != kExitOk) {
      WipeText(password);
      return rc;
    }
  }

  const char* pszLogin = "failed";
  int rc = CheckLogin(session, o, target, password, &pszLogin);
  CCliSession::ConfigOutcome outcome = CCliSession::ConfigOutcome::kTimedOut;
  bool bApplied = false;
  bool bUnchanged = false;
  CNasKernel& kernel = session.kernel();
  if (rc == kExitOk) {
    T_NAS_CONF conf;
    // BeginConfigOf opens the change with the same user and password the login check just
    // accepted. If it fails, the server is reported as gone.
    if (!Current(session, target, conf) || !BeginConfigOf(kernel, target.strHostId, o.strUser, password)) {
      rc = Fail(kExitNoServer, "'" + target.strName + "' is gone");
    } else {
      bool bStaged = StageSettings(kernel, conf, settings, rc);
      // The new password is passed twice, as both the password and its confirmation, because
      // ReadNewPassword has already matched the two typed copies.
      if (bNewPassword) bStaged = StageNewPassword(kernel, newPassword, newPassword) || bStaged;
      // rc is checked before bStaged, because StageSettings can stage some settings and still fail
      // on another.
      if (rc != kExitOk) {
        // A setting the server cannot take: nothing is sent.
      } else if (!bStaged) {
        // Nothing differs from what the server has: no request, which it would refuse as empty.
        bUnchanged = true;
      } else if (!kernel.ApplyConfig()) {
        rc = Fail(kernel.IsConnected() ? kExitFailed : kExitNoService,
                  "the change could not be handed to the service");
      } else {
        bApplied = true;
        // Taken when the server announces the values asked for (a password cannot be seen).
        const auto taken = [&] {
          T_NAS_CONF now;
          if (!Current(session, target, now)) return false;
          for (const T_SETTING& s : settings) {
            const std::string& v = s.strValue;
            if (s.strKey == "name" && NasString(now, kNasFieldServerName) != v) return false;
            if (s.strKey == "dns1" && NasString(now, kNasFieldDns1) != (v.empty() ? "0.0.0.0" : v))
              return false;
            if (s.strKey == "dns2" && NasString(now, kNasFieldDns2) != (v.empty() ? "0.0.0.0" : v))
              return false;
            if (s.strKey == "timezone" && NasString(now, kNasFieldTimeZone) != v) return false;
            if (s.strKey == "ntp" && NasString(now, kNasFieldNtpServer) != v) return false;
            if (s.strKey == "ntp-frequency" && NasValue(now, kNasFieldNtpInterval) != std::stoi(v))
              return false;
            if (s.strKey == "lagg" && NasValue(now, kNasFieldLinkAggr) != std::stoi(v)) return false;
            if (s.strKey == "date-format" && NasValue(now, kNasFieldDateFormat) != std::stoi(v)) return false;
            if (s.strKey == "time-format" && NasValue(now, kNasFieldTimeFormat) != std::stoi(v)) return false;
            // A time set by hand cannot be compared, since the clock moves on. It counts as taken
            // once the announced time mode is 0.
            if (s.strKey == "time" && NasValue(now, kNasFieldTimeMode) != 0) return false;
          }
          return true;
        };
        // Waits up to kConfigWait for the server to confirm, using taken to judge whether its
        // announced values match the request.
        outcome = session.WaitConfig(target.strHostId, taken, After(kConfigWait));
        switch (outcome) {
          case CCliSession::ConfigOutcome::kUpdated:
            break;
          case CCliSession::ConfigOutcome::kRefused:
            rc = Fail(kExitRefused,
                      "updating the configuration of " + target.strName + " failed: the server refused it");
            break;
          case CCliSession::ConfigOutcome::kTimedOut:
            rc = Fail(kExitNoAnswer, target.strName + " did not confirm the change within 60 s");
            break;
          case CCliSession::ConfigOutcome::kServiceGone:
            rc = Fail(kExitNoService, "the discovery service went away");
            break;
        }
      }
    }
  }
  WipeText(password);
  WipeText(newPassword);
  if (o.bJson) {
    // Indexed by the outcome cast to int. This relies on ConfigOutcome's enumerators being 0 to 3
    // in the order kUpdated, kRefused, kTimedOut, kServiceGone.
    static const char* const kOutcomes[] = {"updated", "refused", "no answer", "service gone"};
    Json::Value v(Json::objectValue);
    v["hostId"] = target.strHostId;
    v["name"] = target.strName;
    v["login"] = pszLogin;
    // "not sent" covers every path that stopped before ApplyConfig succeeded, including a failed
    // login and a setting the server cannot take.
    v["result"] = bUnchanged ? "unchanged" : bApplied ? kOutcomes[static_cast<int>(outcome)] : "not sent";
    PrintJson(v);
  } else if (bUnchanged) {
    Print(name + " has these settings already: nothing was sent.\n");
  } else if (rc == kExitOk) {
    Print(name + " took the new settings.\n");
  }
  return rc;
}

int CmdTimeZones(const T_OPTIONS& o) {
  const CTimeZoneTable table;
  std::vector<std::vector<std::string>> rows;
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < table.GetCount(); ++i) {
    T_NAS_TZ entry;
    // Entries the table cannot give are skipped. The NAME column is exactly the text that
    // timezone= accepts.
    if (!table.GetEntry(i, entry)) continue;
    const std::string key = entry.strKey.toStdString();
    // The ZONE column is the language string of the entry's nTextId, loaded for display only and
    // never matched against input.
    const std::string text = LoadLangString(entry.nTextId).toStdString();
    rows.push_back({key, text});
    Json::Value v(Json::objectValue);
    v["name"] = key;
    v["text"] = text;
    list.append(v);
  }
  if (o.bJson) {
    PrintJson(list);
  } else {
    Print(RenderTable({"NAME", "ZONE"}, rows));
  }
  return kExitOk;
}

}  // namespace quorvix::cli
