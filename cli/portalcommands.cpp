// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that speak to a server's web portal: the firmware update and the online-account
// calls. As in the desktop console, each starts with the service's login check of the server's
// account, then logs in to the portal with the same account and logs out at the end.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "cli/clicommands.h"
#include "cli/secretprompt.h"
#include "cli/serverview.h"
#include "cli/vantorixcli.h"
#include "common/commfunc.h"
#include "common/ctrlcgi.h"
#include "common/fwupdateflow.h"
#include "common/regaccount.h"
#include "common/settingspinstore.h"

namespace quorvix::cli {
namespace {

using namespace std::chrono_literals;

// How long Open waits for the service's probe of the target before it reads the configuration the
// portal address comes from.
constexpr auto kProbeWait = 3s;

// The portal client and the registration calls take UTF-16 text, so every option string bound for
// them is converted here.
std::u16string Wide(const std::string& utf8) {
  return Utf8ToUtf16(utf8);
}

// Brings UTF-16 answers from the portal back to UTF-8, for printing and for the JSON result.
std::string Narrow(const std::u16string& text) {
  std::string out;
  Utf16ToUtf8(text, out);
  return out;
}

// Why a step of the firmware update failed, as a message and an exit code.
int FlowFail(CFwUpdateFlow& flow, EFwFailure failure, const std::string& name, const std::string& what) {
  // Only three failures have a fixed meaning here. Any other failure comes from the portal client,
  // so it is reported through PortalFail, where the client's own last failure decides the exit
  // code, as for any other portal call.
  switch (failure) {
    case EFwFailure::kFileUnreadable:
      return Fail(kExitUsage, what + ": the firmware file cannot be read");
    case EFwFailure::kBusy:
      return Fail(kExitFailed, what + ": another firmware upload is already running");
    case EFwFailure::kRejected:
      return Fail(kExitRefused, what + ": " + name + " refused it");
    default:
      return PortalFail(flow.Cgi(), name, what);
  }
}

// A conversation with the target's web portal, logged out when it ends.
class CPortal {
 public:
  // Runs after every early return from Open or a command. It signs out of the account only when
  // SetSignedIn was called, and logs out of the portal whenever a flow was built, even one whose
  // login failed. The password is wiped in every case.
  ~CPortal() {
    if (m_pFlow) {
      if (m_bSignedIn) m_pFlow->Cgi().SignOut();
      m_pFlow->Logout();
    }
    WipeText(m_strPassword);
  }

  // Finds the server, checks the account with the service and logs in to the portal.
  int Open(const T_OPTIONS& o) {
    // FindTarget fills m_target. `name` is taken right after so that the password prompt and later
    // messages use its printable form.
    if (int rc = FindTarget(m_session, o.strHost, m_target); rc != kExitOk) return rc;
    name = Printable(m_target.strName);
    // An uninitialized server is turned away before any password is asked for or sent.
    if (NasStatus(m_target.conf) == kNasStatusUninitialized)
      return Fail(kExitRefused, m_target.strName + " is not initialized yet");
    if (int rc = ReadPassword(o, "Password of " + o.strUser + " on " + name + ": ", m_strPassword);
        rc != kExitOk)
      return rc;
    const char* pszLogin = "failed";
    if (int rc = CheckLogin(m_session, o, m_target, m_strPassword, &pszLogin); rc != kExitOk) return rc;

    // The portal at the address where it answered the service's probe.
    m_session.WaitProbed(After(kProbeWait), m_target.strHostId);
    // Current is given a copy, so m_target keeps the configuration FindTarget found while
    // PortalUrl reads the copy.
    T_NAS_CONF conf = m_target.conf;
    Current(m_session, m_target, conf);
    const std::string url = PortalUrl(conf);
    // PortalUrl is empty when the configuration holds no web address, so there is nothing to
    // connect to.
    if (url.empty()) return Fail(kExitNoAnswer, "the web portal of " + m_target.strName + " does not answer");
    // The old key is dropped before the flow is built on the same pin store, so the login below
    // meets no recorded key and the one the portal shows is taken.
    if (o.bForgetPin) {
      if (!m_pins.ForgetPin(m_target.strHostId))
        return Fail(kExitFailed, "the stored https key of " + m_target.strName + " cannot be forgotten");
      std::fprintf(stderr, "%s: forgot the https key of %s; the key it shows now is kept\n", kProgram,
                   name.c_str());
    }
    // The flow holds a pointer to m_pins. m_pins is declared before m_pFlow, so members are
    // destroyed in the reverse order and the store outlives the flow.
    m_pFlow = std::make_unique<CFwUpdateFlow>(m_target.strHostId, &m_pins);
    // PortalUrl ends in '/'; the client wants the base without it.
    if (!m_pFlow->Login(Wide(url.substr(0, url.size() - 1)), Wide(o.strUser), Wide(m_strPassword)))
      return FlowFail(*m_pFlow, m_pFlow->GetLoginFailure(), m_target.strName, "portal login");
    // From here flow() and cgi() may be used. Before a successful Open they would dereference a
    // null pointer.
    return kExitOk;
  }

  // Valid only after Open returned kExitOk.
  CFwUpdateFlow& flow() { return *m_pFlow; }
  CCtrlCgi& cgi() { return m_pFlow->Cgi(); }
  const T_TARGET& target() const { return m_target; }
  // Call only after a successful account SignIn; the destructor then signs out before logging out
  // of the portal.
  void SetSignedIn() { m_bSignedIn = true; }
  // The printable form of the server's name, set by Open and used in prompts and user-facing
  // messages.
  std::string name;

 private:
  CCliSession m_session{kProgram};
  T_TARGET m_target;
  // Pins are read and written through the settings; the flow created in Open checks the portal's
  // https key against this store.
  CSettingsPinStore m_pins;
  std::unique_ptr<CFwUpdateFlow> m_pFlow;
  std::string m_strPassword;
  // Stays false unless SetSignedIn is called, so a failed or absent account sign-in never triggers
  // a SignOut.
  bool m_bSignedIn = false;
};

// Progress on standard error: a bar on a terminal, a line per change otherwise.
class CProgressLine {
 public:
  // Whether standard error is a terminal is decided once, so a bar started on a terminal is never
  // mixed with plain lines.
  CProgressLine() : m_bTerminal(isatty(STDERR_FILENO) != 0) {}
  ~CProgressLine() { End(); }
  // On a terminal each call redraws the same line after a carriage return. For example, the sixth
  // call (frame index 5) at 12 seconds prints "\rUploading f / 12s ", since 5 % 4 picks '/'.
  // Elsewhere only the first call prints, as "what...".
  void Spin(const std::string& what, std::chrono::seconds elapsed) {
    static const char kFrames[] = "|/-\\";
    if (!m_bTerminal) {
      if (!m_bShown) std::fprintf(stderr, "%s...\n", what.c_str());
      m_bShown = true;
      return;
    }
    std::fprintf(stderr, "\r%s %c %lds ", what.c_str(), kFrames[m_nFrame++ % 4],
                 static_cast<long>(elapsed.count()));
    std::fflush(stderr);
    m_bShown = true;
  }
  // Repeated values print nothing; m_nLast starts at -1, so even a first 0 is shown. The bar is 30
  // cells wide, filled by percent * 30 / 100 in integer steps: 45 gives 13 '#' and 17 '.'.
  void Percent(const std::string& what, int percent) {
    if (percent == m_nLast) return;
    m_nLast = percent;
    if (!m_bTerminal) {
      std::fprintf(stderr, "%s %d %%\n", what.c_str(), percent);
      return;
    }
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d %%", what.c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), percent);
    std::fflush(stderr);
    m_bShown = true;
  }
  // Adds a newline only after terminal drawing, so the next output starts on a fresh line.
  // Clearing m_bShown means a later End, such as the destructor's, adds nothing.
  void End() {
    if (m_bTerminal && m_bShown) std::fprintf(stderr, "\n");
    m_bShown = false;
  }

 private:
  bool m_bTerminal;
  bool m_bShown = false;
  int m_nFrame = 0;
  int m_nLast = -1;
};

// Accepts only a regular file that access allows reading for the real user id, so directories and
// devices are refused before any network contact.
bool IsReadableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

// Turns the client's last failure into an exit code and message. kNone and any unknown failure are
// both treated as a refusal by the server. The transport case adds libcurl's text for the last
// transfer result, and the not-JSON case adds the HTTP status.
int PortalFail(const CCtrlCgi& cgi, const std::string& name, const std::string& what) {
  switch (cgi.GetLastFailure()) {
    case CgiFailure::kKeyChanged:
      return Fail(kExitKeyChanged,
                  "the https key of " + name +
                      "'s portal is not the one seen before: refused. If its certificate was "
                      "renewed on purpose, run again with --forget-pin");
    case CgiFailure::kTransport:
      return Fail(kExitNoAnswer, what + ": the web portal of " + name + " did not answer (" +
                                     curl_easy_strerror(cgi.GetLastTransferResult()) + ")");
    case CgiFailure::kNotJson:
      return Fail(kExitNoAnswer, what + ": the web portal of " + name + " gave no usable answer (HTTP " +
                                     std::to_string(cgi.GetLastResponseCode()) + ")");
    case CgiFailure::kBadRequest:
      return Fail(kExitUsage, what + ": a text cannot be sent");
    case CgiFailure::kNone:
    default:
      return Fail(kExitRefused, what + ": " + name + " refused it");
  }
}

// The file check comes first, so a wrong path fails without finding the server or asking for a
// password.
int CmdFirmware(const T_OPTIONS& o) {
  if (!IsReadableFile(o.strFile))
    return Fail(kExitUsage, "'" + o.strFile + "' is not a file that can be read");
  CPortal portal;
  // Asked before anything is sent: the server restarts when the update is done.
  if (int rc = portal.Open(o); rc != kExitOk) return rc;
  const std::string& name = portal.name;
  // Without --yes the user must confirm. Declining sends nothing, and when standard input is not a
  // terminal the message adds the hint to use --yes.
  if (!o.bYes && !Confirm("The system will restart automatically upon finishing and all connections will be "
                          "terminated. Update " +
                          name + " with " + Printable(o.strFile) + "?"))
    return Fail(kExitUsage, std::string("not confirmed: nothing was sent") +
                                (isatty(STDIN_FILENO) ? "" : " (give --yes when there is no terminal)"));

  // The upload runs on a thread of its own, so that the terminal shows it is alive.
  CFwUpdateFlow& flow = portal.flow();
  // bDone is atomic because the worker writes it while the loop below reads it. `upload` is a
  // plain int, read only after join, which orders its write before the read.
  std::atomic<bool> bDone{false};
  int upload = kFwUploadFailed;
  // The worker captures locals by reference. No statement between its start and join can return,
  // so join always runs while they still exist.
  std::thread worker([&] {
    upload = flow.Upload(Wide(o.strFile));
    bDone = true;
  });
  CProgressLine line;
  const auto start = Clock::now();
  // The spinner is redrawn every 100 ms, with the elapsed time shown in whole seconds.
  while (!bDone) {
    line.Spin("Uploading " + Printable(o.strFile),
              std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start));
    std::this_thread::sleep_for(100ms);
  }
  worker.join();
  line.End();

  // The result object grows as the command goes on. `report` prints it only with --json, on
  // failures too, so a script gets the object alongside a non-zero exit code.
  Json::Value result(Json::objectValue);
  result["hostId"] = portal.target().strHostId;
  result["name"] = portal.target().strName;
  const auto report = [&](int rc) {
    if (o.bJson) PrintJson(result);
    return rc;
  };
  switch (upload) {
    case kFwUploaded:
      result["upload"] = "uploaded";
      if (!o.bJson) Print("Uploaded " + Printable(o.strFile) + " to " + name + ".\n");
      break;
    // Not a failure: the switch breaks out and the polling below follows the update the other
    // account started.
    case kFwOtherAccount:
      result["upload"] = "other account";
      result["account"] = Narrow(flow.GetOtherAccount());
      // As the desktop console: the other account's update is followed instead.
      std::fprintf(stderr, "%s: %s is updating the system; following its update\n", kProgram,
                   Printable(Narrow(flow.GetOtherAccount())).c_str());
      break;
    case kFwNotValidImage:
      result["upload"] = "not compatible";
      return report(
          Fail(kExitRefused,
               "The firmware is either not compatible or the format is incorrect. Please check the file "
               "again."));
    case kFwSameVersion:
      result["upload"] = "same version";
      return report(
          Fail(kExitRefused,
               "The version that you have uploaded is the same as the current version in use. Please "
               "upload a newer version."));
    // A rejection shows the upload status number; any other failure goes through FlowFail, and so
    // possibly through PortalFail.
    default:
      result["upload"] = "failed";
      if (flow.GetUploadFailure() == EFwFailure::kRejected)
        return report(Fail(kExitRefused, name + " refused the upload (status " +
                                             std::to_string(flow.GetUploadStatus()) + ")"));
      return report(FlowFail(flow, flow.GetUploadFailure(), portal.target().strName, "the upload failed"));
  }

  // Follow the update, a poll a second.
  CProgressLine bar;
  // Each pass sleeps one poll period before asking. kRunning loops, and each of the other three
  // outcomes returns, so the loop ends only when Poll reports finished, failed or gave up.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(CFwUpdateFlow::kPollPeriodMs));
    switch (flow.Poll()) {
      case EFwPoll::kRunning:
        // GetProgress may repeat a value; Percent then prints nothing new.
        bar.Percent("Updating", flow.GetProgress());
        continue;
      case EFwPoll::kFinished:
        // Drawn at 100 before the final newline, so the bar shows complete even if the last
        // running poll reported less.
        bar.Percent("Updating", 100);
        bar.End();
        result["update"] = "finished";
        if (!o.bJson) Print("System is restarting.\n");
        return report(kExitOk);
      case EFwPoll::kFailed:
        bar.End();
        result["update"] = "failed";
        if (flow.GetPollFailure() != EFwFailure::kRejected)
          return report(
              FlowFail(flow, flow.GetPollFailure(), portal.target().strName, "following the update failed"));
        return report(
            Fail(kExitRefused,
                 "An error has occurred while updating the system. Please make sure you are using the "
                 "correct software or contact technical support if the problem persists."));
      case EFwPoll::kGaveUp:
        bar.End();
        result["update"] = "no end";
        return report(Fail(kExitNoAnswer, "the update of " + portal.target().strName + " did not finish in " +
                                              std::to_string(CFwUpdateFlow::kPollBudget - 1) + " polls"));
    }
  }
}

// Checks that need no server come first. Every action but "lists" needs an e-mail address, and
// only "check" and "register" validate its format.
int CmdAccount(const T_OPTIONS& o) {
  const std::string& action = o.strAction;
  const bool bNeedsEmail = action != "lists";
  if (bNeedsEmail && o.strEmail.empty())
    return Fail(kExitUsage, "'account HOST " + action + "' needs an e-mail address");
  if ((action == "check" || action == "register") && !IsRegEmailFormat(std::string_view(o.strEmail)))
    return Fail(kExitUsage, "E-mail format is invalid: '" + o.strEmail + "'");
  if (action == "register") {
    // The form's rules, before the password is asked for; the password's own follow below.
    T_REG_INFO form;
    form.strFirstName = Wide(o.strFirstName);
    form.strLastName = Wide(o.strLastName);
    form.strEmail = Wide(o.strEmail);
    form.strPassword = u"-";
    form.nCountry = o.nCountry;
    form.nUse = o.nUse;
    // Only the name, country and use outcomes stop the command here. Any other outcome lets it go
    // on to contact the server.
    switch (CheckNewAccount(form, form.strPassword)) {
      case ERegField::kNoFirstName:
      case ERegField::kNoLastName:
        return Fail(kExitUsage, "a registration needs --first-name and --last-name");
      case ERegField::kNoCountry:
      case ERegField::kNoUse:
        return Fail(kExitUsage,
                    "a registration needs --country and --use (numbers from 'account HOST lists')");
      default:
        break;
    }
  }

  // The portal is opened only after all local checks passed, so option mistakes cost no login.
  CPortal portal;
  if (int rc = portal.Open(o); rc != kExitOk) return rc;
  CCtrlCgi& cgi = portal.cgi();
  const std::string& name = portal.target().strName;
  Json::Value result(Json::objectValue);
  result["hostId"] = portal.target().strHostId;
  // Prints either the JSON result or the text, never both, and always reports success; failures
  // return through Fail instead.
  const auto done = [&](const std::string& text) {
    if (o.bJson) {
      PrintJson(result);
    } else {
      Print(text);
    }
    return kExitOk;
  };

  // Entries are numbered from 1 in the text, and these are the numbers --country and --use take.
  // For example, the third country is listed as "3". The JSON arrays hold only the names, in the
  // same order.
  if (action == "lists") {
    std::vector<std::u16string> countries, uses;
    if (!ReadRegLists(cgi, countries, uses, Wide(o.strLanguage)))
      return PortalFail(cgi, name, "reading the lists");
    std::string text = "Countries (--country):\n";
    result["countries"] = Json::Value(Json::arrayValue);
    result["uses"] = Json::Value(Json::arrayValue);
    for (std::size_t i = 0; i < countries.size(); ++i) {
      text += "  " + std::to_string(i + 1) + "  " + Printable(Narrow(countries[i])) + "\n";
      result["countries"].append(Narrow(countries[i]));
    }
    text += "Uses (--use):\n";
    for (std::size_t i = 0; i < uses.size(); ++i) {
      text += "  " + std::to_string(i + 1) + "  " + Printable(Narrow(uses[i])) + "\n";
      result["uses"].append(Narrow(uses[i]));
    }
    return done(text);
  }

  // A false return with a recorded client failure is a portal problem. Without one, the server
  // refused the address.
  if (action == "reset") {
    result["email"] = o.strEmail;
    if (!RequestPasswordReset(cgi, Wide(o.strEmail))) {
      if (cgi.GetLastFailure() != CgiFailure::kNone)
        return PortalFail(cgi, name, "asking for a password reset");
      return Fail(kExitRefused,
                  "Unable to send password reset instructions to your e-mail. Please check the address and "
                  "try again.");
    }
    result["resetSent"] = true;
    return done("Password reset instructions have been sent to your E-mail.\n");
  }

  // The checks read free, unknown or taken. Unknown means the portal could not be asked. For a
  // taken address the JSON is printed before Fail, so --json still gets "free": false with the
  // refusal exit code.
  if (action == "check") {
    result["email"] = o.strEmail;
    const ERegEmail state = CheckRegEmail(cgi, Wide(o.strEmail));
    if (state == ERegEmail::kFree) {
      result["free"] = true;
      return done(o.strEmail + " is free for a new QUORVIX ID.\n");
    }
    if (state == ERegEmail::kUnknown) return PortalFail(cgi, name, "checking the address");
    result["free"] = false;
    if (o.bJson) PrintJson(result);
    return Fail(kExitRefused,
                "This e-mail address is already in use or there may already be an QUORVIX ID "
                "associated with this e-mail address.");
  }

  // The rest need the account's password: the next line of standard input, or asked for.
  T_REG_INFO info;
  info.strEmail = Wide(o.strEmail);
  std::string password;
  if (int rc = ReadPassword(o, "Password of the QUORVIX ID " + o.strEmail + ": ", password); rc != kExitOk)
    return rc;
  // The password is asked twice only when it is typed, not with --password-stdin. The second copy
  // is wiped before its read result is checked, so no return path leaves it in memory.
  if (action == "register" && !o.bPasswordStdin) {
    std::string again;
    const int rc = ReadPassword(o, "The same password again: ", again);
    const bool bSame = again == password;
    WipeText(again);
    if (rc != kExitOk) return rc;
    if (!bSame) {
      WipeText(password);
      return Fail(kExitUsage, "Entered password does not match.");
    }
  }
  // The UTF-8 copy is wiped right after the conversion. From here, each path calls wipe once the
  // password has been sent, before any return.
  info.strPassword = Wide(password);
  WipeText(password);
  const auto wipe = [&] { WipeRegPassword(info); };

  if (action == "register") {
    info.strFirstName = Wide(o.strFirstName);
    info.strLastName = Wide(o.strLastName);
    info.nCountry = o.nCountry;
    info.nUse = o.nUse;
    // nNews below zero means the option was not given, so the subscription defaults to 1.
    info.nNewsSubscribe = o.nNews < 0 ? 1 : o.nNews;  // ticked unless declined, as in the wizard
    const ERegResult registered = RegisterNewAccount(cgi, info);
    wipe();
    if (registered == ERegResult::kEmailTaken)
      return Fail(kExitRefused,
                  "This e-mail address is already in use or there may already be an QUORVIX ID "
                  "associated with this e-mail address.");
    if (registered != ERegResult::kDone) {
      if (cgi.GetLastFailure() != CgiFailure::kNone) return PortalFail(cgi, name, "the registration failed");
      return Fail(kExitRefused, "Registration failed.");
    }
    result["registered"] = o.strEmail;
    return done("Registration completed. Thank you for choosing QUORVIX.\n");
  }

  // signin, show, update: signed in with the account first.
  if (!cgi.SignIn(info.strEmail, info.strPassword)) {
    wipe();
    if (cgi.GetLastFailure() != CgiFailure::kNone) return PortalFail(cgi, name, "signing in");
    return Fail(kExitRefused, "Failed to sign in. Please check the entered e-mail and password.");
  }
  // Marked at once, so the destructor signs out even when reading or updating the profile fails
  // below.
  portal.SetSignedIn();
  if (action == "signin") {
    wipe();
    result["signedIn"] = o.strEmail;
    return done("Signed in to the QUORVIX ID " + o.strEmail + ".\n");
  }
  // The account's current profile fills `info`, so any field the update leaves unspecified keeps
  // its current value. A zero result means the read failed.
  const int read = cgi.GetRegInfo(info);
  wipe();
  if (!read) return PortalFail(cgi, name, "reading the profile");
  if (action == "show") {
    result["email"] = o.strEmail;
    result["userId"] = info.nUserId;
    result["firstName"] = Narrow(info.strFirstName);
    result["lastName"] = Narrow(info.strLastName);
    result["country"] = info.nCountry;
    result["newsSubscribe"] = info.nNewsSubscribe != 0;
    return done(RenderTable(
        {"E-MAIL", "USER ID", "FIRST NAME", "LAST NAME", "COUNTRY", "NEWS"},
        {{o.strEmail, std::to_string(info.nUserId), Narrow(info.strFirstName), Narrow(info.strLastName),
          std::to_string(info.nCountry), info.nNewsSubscribe ? "yes" : "no"}}));
  }
  // update: what is given replaces what the account holds; the use is not read back, so it
  // is the first one unless given, as in the registration wizard.
  if (o.nCountry > 0) info.nCountry = o.nCountry;
  // An absent or non-positive --use becomes 1. With --use 3 the profile is sent with use 3.
  info.nUse = o.nUse > 0 ? o.nUse : 1;
  // Zero is a valid choice here: --news 0 turns the subscription off, and only a negative value
  // leaves it unchanged.
  if (o.nNews >= 0) info.nNewsSubscribe = o.nNews;
  if (!cgi.UpdateProfile(info)) {
    if (cgi.GetLastFailure() != CgiFailure::kNone) return PortalFail(cgi, name, "updating the profile");
    return Fail(kExitRefused, "Update profile failed.");
  }
  result["updated"] = o.strEmail;
  return done("Update profile success.\n");
}

}  // namespace quorvix::cli
