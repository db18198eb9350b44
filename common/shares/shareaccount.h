// SPDX-License-Identifier: GPL-3.0-or-later
// The account a share listing or a mount is made with: a server, a user name and a password.
// The password is wiped when the account is destroyed or Wipe()d, so a copy lives exactly as
// long as the request that needs it; it is never traced.
#pragma once

#include <string>

#include "common/commfunc.h"  // WipeText

namespace quorvix {

struct T_SHARE_ACCOUNT {
  std::string strServer;    // the server's address (dotted IPv4) or name, as SMB reaches it
  std::string strUser;      // empty: no user name (the server decides, a guest at most)
  std::string strPassword;  // UTF-8

  T_SHARE_ACCOUNT() = default;
  T_SHARE_ACCOUNT(std::string server, std::string user, std::string password)
      : strServer(std::move(server)), strUser(std::move(user)), strPassword(std::move(password)) {}
  T_SHARE_ACCOUNT(const T_SHARE_ACCOUNT&) = default;
  T_SHARE_ACCOUNT& operator=(const T_SHARE_ACCOUNT&) = default;
  ~T_SHARE_ACCOUNT() { Wipe(); }
  void Wipe();
};

}  // namespace quorvix
