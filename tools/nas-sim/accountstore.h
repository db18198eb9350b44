// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's online accounts as the simulated portals' register.cgi sees them: one store for
// the whole fleet, kept in memory for the simulator's life.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tools/nas-sim/simserver.h"

namespace quorvix::nassim {

class CAccountStore {
 public:
  explicit CAccountStore(std::vector<T_ONLINE_ACCOUNT> vecAccounts = {});

  // True when the e-mail and the MD5 of the password (lower-case hex) belong to an account;
  // then *pOut (when given) is a copy of it.
  bool SignIn(const std::string& strEmail, const std::string& strPasswordMd5,
              T_ONLINE_ACCOUNT* pOut = nullptr) const;
  bool Exists(const std::string& strEmail) const;
  // A new account; false when the e-mail is taken or a value is not acceptable. On success
  // *pUserId is its id.
  bool Register(T_ONLINE_ACCOUNT account, int* pUserId);
  // Updates country, news and use of the account with this id.
  bool UpdateProfile(int nUserId, int nCountry, bool bNews, int nUse);
  // The account with this user id, if any.
  bool FindById(int nUserId, T_ONLINE_ACCOUNT* pOut) const;
  // Every account, in the order they were made.
  std::vector<T_ONLINE_ACCOUNT> Accounts() const;

  // A password-reset request for an account's address, in a language: true (and the request is
  // kept, as the mail the service would send) when an account has the address.
  bool RequestReset(const std::string& strEmail, const std::string& strLanguage);
  struct T_RESET {
    std::string strEmail;
    std::string strLanguage;
  };
  std::vector<T_RESET> Resets() const;

  // The checks Register applies, for the callers' own messages.
  static bool ValidEmail(const std::string& strEmail);
  static bool ValidMd5(const std::string& strMd5);

  static constexpr size_t kMaxAccounts = 10000;
  static constexpr size_t kMaxResets = 1000;  // the oldest request goes first

 private:
  // Guards m_vecAccounts, m_vecResets and m_nNextId; no other lock is taken inside.
  mutable std::mutex m_lock;
  std::vector<T_ONLINE_ACCOUNT> m_vecAccounts;
  std::vector<T_RESET> m_vecResets;
  int m_nNextId = 1001;
};

}  // namespace quorvix::nassim
