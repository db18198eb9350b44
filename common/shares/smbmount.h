// SPDX-License-Identifier: GPL-3.0-or-later
// Mounting a server's shared folder for the user's file manager: a GVfs mount of
// smb://user@server/share made through GIO, answered with the given account, and its unmount.
//
//   T_MOUNT_REQUEST request;
//   request.account = T_SHARE_ACCOUNT("192.168.1.20", "admin", password);
//   request.strShare = "Public";
//   request.bRemember = true;            // the desktop keyring keeps the password
//   T_MOUNT_RESULT result = MountShare(request);
//   if (result.eResult == EMountResult::kMounted) ... result.strUri, result.strLocalPath
//
// Each call waits on GVfs and the server (bounded by kMountTimeoutMs): never on a GUI thread.
// Calls from several threads run one after the other.
#pragma once

#include <string>

#include "common/shares/shareaccount.h"

namespace quorvix {

inline constexpr int kMountTimeoutMs = 60000;

enum class EMountResult {
  kMounted,           // mounted (also after an old mount of the place or of the share was removed)
  kPermissionDenied,  // the server refused the account for this share
  kFailed,            // anything else: strError says what (GVfs missing, server unreachable ...)
};

struct T_MOUNT_REQUEST {
  T_SHARE_ACCOUNT account;
  std::string strShare;
  // The password kept in the desktop's keyring for later logins (else for this session only).
  bool bRemember = false;
  // The root URI of a mount whose place the new mount takes: it is unmounted first.
  std::string strReplaceUri;
};

struct T_MOUNT_RESULT {
  EMountResult eResult = EMountResult::kFailed;
  std::string strUri;        // the new mount's root URI ("smb://admin@192.168.1.20/public/")
  std::string strName;       // its name in the file manager
  std::string strLocalPath;  // a local directory with its files, when GVfs offers one
  std::string strError;      // for kFailed: GIO's message (in the desktop's language)
  bool bRemounted = false;   // the share was mounted already and has been mounted again
};

// "smb://[user@]server/share" with the user and share percent-escaped as a URI needs them.
std::string ShareUri(const std::string& server, const std::string& share, const std::string& user);

T_MOUNT_RESULT MountShare(const T_MOUNT_REQUEST& request);

// Unmounts (forced) the GVfs mount whose root URI or location is `uri`. False with GIO's
// message in *error when there is no such mount or it cannot be unmounted.
bool UnmountShare(const std::string& uri, std::string* error = nullptr);

}  // namespace quorvix
