// SPDX-License-Identifier: GPL-3.0-or-later
// The shared folders a server offers, listed over SMB with libsmbclient: plain file shares only
// (no printer, IPC or hidden "$" share), in the order the server gives them. Nothing is
// mounted; the connection the listing opens is closed before ListShares returns.
//
//   T_SHARE_ACCOUNT account("192.168.1.20", "admin", password);
//   std::vector<std::string> shares;
//   if (ListShares(account, shares) == 0) ...   // {"Public", "Media"}
//
// libsmbclient is not thread-safe: every listing makes a context of its own and holds one
// process-wide lock while it is used, so listings from two threads run one after the other.
// A listing waits on the network (up to kShareListTimeoutMs per call): never on a GUI thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/shares/shareaccount.h"

namespace quorvix {

inline constexpr int kShareListTimeoutMs = 10000;

// 0 and the shares, or a negative errno (the list then empty):
//   -EINVAL         the server text is not a host name or address
//   -EACCES/-EPERM  the account was refused
//   -ECONNREFUSED, -EHOSTUNREACH, -ETIMEDOUT, -ENOENT ...   no SMB server answered there
int ListShares(const T_SHARE_ACCOUNT& account, std::vector<std::string>& shares);

// A host name or dotted address that can stand in an smb:// URL: letters, digits, '.', '-'
// and '_', not empty, at most 253 characters.
bool IsShareServerName(std::string_view server);

// Whether a listed entry is a plain file share: a file share whose name ends in no '$' and
// carries no character that cannot stand in a path element (a '/', '\' or a control character).
bool IsPlainFileShare(unsigned int smbcType, std::string_view name);

}  // namespace quorvix
