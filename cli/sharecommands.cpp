// SPDX-License-Identifier: GPL-3.0-or-later
// vantorix-cli shares and mount: a server's shared folders, as the desktop console's network
// drive wizard reaches them. The account is checked at the server's web portal first, then the
// plain file shares are listed over SMB, or one is mounted through GVfs for the user's file
// manager (with --remember: the password kept in the desktop keyring and a bookmark added).
#include <cerrno>
#include <cstring>

#include "cli/clicommands.h"
#include "cli/secretprompt.h"
#include "cli/serverview.h"
#include "cli/vantorixcli.h"
#include "common/commfunc.h"
#include "common/ctrlcgi.h"
#include "common/langstring.h"
#include "common/settingspinstore.h"
#include "common/shares/bookmarks.h"
#include "common/shares/smbmount.h"
#include "common/shares/smbshares.h"

namespace quorvix::cli {
namespace {

// The server, its web address and the account, checked by the portal.
struct T_SHARE_TARGET {
  T_TARGET target;
  std::string strAddress;
  T_SHARE_ACCOUNT account;
};

int OpenShareTarget(const T_OPTIONS& o, T_SHARE_TARGET& out) {
  CCliSession session{kProgram};
  if (int rc = FindTarget(session, o.strHost, out.target); rc != kExitOk) return rc;
  const std::string name = Printable(out.target.strName);
  const std::string url = PortalUrl(out.target.conf);
  out.strAddress = NasWebAddress(out.target.conf);
  if (url.empty() || out.strAddress.empty())
    return Fail(kExitNoAnswer, "the web portal of " + name + " does not answer");
  std::string password;
  if (int rc = ReadPassword(o, "Password of " + o.strUser + " on " + name + ": ", password); rc != kExitOk)
    return rc;
  out.account = T_SHARE_ACCOUNT(out.strAddress, o.strUser, password);
  WipeText(password);
  CSettingsPinStore pins;
  CCtrlCgi cgi(out.target.strHostId, &pins);
  // PortalUrl ends in '/'; the client wants the base without it.
  if (!cgi.Login(Utf8ToUtf16(url.substr(0, url.size() - 1)), Utf8ToUtf16(o.strUser),
                 Utf8ToUtf16(out.account.strPassword)))
    return PortalFail(cgi, name, "portal login");
  cgi.Logout();
  return kExitOk;
}

}  // namespace

int CmdShares(const T_OPTIONS& o) {
  T_SHARE_TARGET t;
  if (int rc = OpenShareTarget(o, t); rc != kExitOk) return rc;
  std::vector<std::string> shares;
  const int result = ListShares(t.account, shares);
  t.account.Wipe();
  const std::string name = Printable(t.target.strName);
  if (result == -EACCES || result == -EPERM)
    return Fail(kExitRefused, name + " refused the account for its shares");
  if (result != 0)
    return Fail(kExitNoAnswer,
                "no SMB server answered at " + t.strAddress + " (" + std::strerror(-result) + ")");
  if (o.bJson) {
    Json::Value out(Json::objectValue);
    out["hostId"] = t.target.strHostId;
    out["name"] = t.target.strName;
    out["address"] = t.strAddress;
    out["shares"] = Json::Value(Json::arrayValue);
    for (const std::string& share : shares) out["shares"].append(share);
    PrintJson(out);
  } else {
    for (const std::string& share : shares) Print(Printable(share) + "\n");
  }
  return kExitOk;
}

int CmdMount(const T_OPTIONS& o) {
  T_SHARE_TARGET t;
  if (int rc = OpenShareTarget(o, t); rc != kExitOk) return rc;
  T_MOUNT_REQUEST request;
  request.account = t.account;
  t.account.Wipe();
  request.strShare = o.strShare;
  request.bRemember = o.bRemember;
  const T_MOUNT_RESULT result = MountShare(request);
  request.account.Wipe();
  const std::string name = Printable(t.target.strName);
  if (result.eResult == EMountResult::kPermissionDenied)
    return Fail(kExitRefused, name + " refused the account for the share " + Printable(o.strShare));
  if (result.eResult == EMountResult::kFailed)
    return Fail(kExitFailed,
                "the share " + Printable(o.strShare) + " could not be mounted: " + result.strError);
  std::string bookmark;
  if (o.bRemember) {
    // The bookmark the wizard adds: the share's URI under "SHARE on SERVER".
    const QString uri = QString::fromStdString(ShareUri(t.strAddress, o.strShare, o.strUser));
    const QString label = LoadLangString(textid::kShareOnServer, o.strShare, t.target.strName);
    if (AddFileManagerBookmark(uri, label) != EBookmarkResult::kWritten)
      return Fail(kExitFailed,
                  "mounted, but the bookmark could not be written to " + GtkBookmarksPath().toStdString());
    bookmark = uri.toStdString();
  }
  if (o.bJson) {
    Json::Value out(Json::objectValue);
    out["hostId"] = t.target.strHostId;
    out["uri"] = result.strUri;
    out["name"] = result.strName;
    out["localPath"] = result.strLocalPath;
    out["remounted"] = result.bRemounted;
    out["bookmark"] = bookmark;
    PrintJson(out);
  } else {
    Print(result.strUri + (result.strLocalPath.empty() ? "" : "  " + result.strLocalPath) + "\n");
  }
  return kExitOk;
}

}  // namespace quorvix::cli
