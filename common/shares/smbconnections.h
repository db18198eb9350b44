// SPDX-License-Identifier: GPL-3.0-or-later
// This computer's current connections to SMB shares, as T_CONNECTION records: the user's GVfs
// mounts of smb:// shares (GIO's volume monitor) first, then the kernel's CIFS mounts
// (/proc/self/mountinfo), each in the order its source gives.
//
//   std::vector<T_CONNECTION> list;
//   EnumConnections(list);
//   std::string other = FindOtherUserConnection(list, "192.168.1.20", "admin");
//   if (!other.empty()) ...   // a share of that server is mounted under the account `other`
//
// Asking GVfs waits on its daemon over D-Bus: never on a GUI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvix {

// One connection. Texts are UTF-8.
struct T_CONNECTION {
  std::string strLocalName;   // where it shows: a GVfs mount's name, a kernel mount's mount point
  std::string strRemoteName;  // "smb://server/share" (no user, no trailing slash)
  std::string strUserName;    // the account without its domain; empty when the mount does not say
  std::string strUri;         // a GVfs mount's root URI (what unmounting needs); empty for the kernel's
  std::string strLocalPath;   // a local directory with its files, when there is one
  bool bKernelMount = false;
};

// Server, share and user of an smb:// URI; the user without a "DOMAIN;" part.
struct T_SMB_LOCATION {
  std::string strServer;
  std::string strShare;
  std::string strUser;
};

// Lists the connections into `list` (replacing its content). Always true; a source that
// cannot be read adds nothing.
bool EnumConnections(std::vector<T_CONNECTION>& list);

// The CIFS mounts of a mountinfo text (the format of /proc/self/mountinfo).
std::vector<T_CONNECTION> ParseCifsMountInfo(std::string_view mountinfo);

// Reads "smb://[[domain;]user@]server[:port]/share[/...]" (percent-escapes decoded); false for
// another scheme or a URI without a share.
bool ParseSmbUri(std::string_view uri, T_SMB_LOCATION& out);

// Whether the connection's remote name lies on that server (letter case ignored).
bool IsConnectionToServer(const T_CONNECTION& connection, std::string_view server);

// The user of the first connection to the server whose user is known and differs from `user`
// (exact comparison); empty when there is none.
std::string FindOtherUserConnection(const std::vector<T_CONNECTION>& list, std::string_view server,
                                    std::string_view user);

}  // namespace quorvix
