// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/accountstore.h"

#include <strings.h>

#include <algorithm>

#include "tools/nas-sim/fleetfile.h"
#include "tools/nas-sim/onlinelists.h"

namespace quorvix::nassim {
namespace {

// Letter case is ignored for the whole address, and the lengths must match first, so strcasecmp
// only decides between candidates that could be equal.
bool SameEmail(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

CAccountStore::CAccountStore(std::vector<T_ONLINE_ACCOUNT> vecAccounts)
    : m_vecAccounts(std::move(vecAccounts)) {
  // The id counter is moved past the largest id already present, and never below its starting
  // value. Accounts with an id of 0 or less then get the next numbers in list order. For example,
  // ids 1500 and 0 give the second account 1501 and leave the counter at 1502.
  for (const T_ONLINE_ACCOUNT& a : m_vecAccounts) m_nNextId = std::max(m_nNextId, a.nUserId + 1);
  for (T_ONLINE_ACCOUNT& a : m_vecAccounts)
    if (a.nUserId <= 0) a.nUserId = m_nNextId++;
}

bool CAccountStore::ValidEmail(const std::string& strEmail) {
  const size_t at = strEmail.find('@');
  // Exactly one '@' with text on both sides, at most 254 bytes, valid UTF-8 and no blank. "a@b"
  // passes, while "@b", "a@", "a@b@c" and "a b@c" fail.
  return strEmail.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < strEmail.size() &&
         strEmail.find('@', at + 1) == std::string::npos && ValidUtf8Text(strEmail) &&
         strEmail.find(' ') == std::string::npos;
}

bool CAccountStore::ValidMd5(const std::string& strMd5) {
  return strMd5.size() == 32 && strMd5.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

bool CAccountStore::SignIn(const std::string& strEmail, const std::string& strPasswordMd5,
                           T_ONLINE_ACCOUNT* pOut) const {
  std::lock_guard lock(m_lock);
  for (const T_ONLINE_ACCOUNT& a : m_vecAccounts) {
    if (!SameEmail(a.strEmail, strEmail)) continue;
    // The first account whose address matches decides the result, so a wrong password ends the
    // search with false. The stored hex digest is compared without regard to letter case.
    if (strcasecmp(a.strPasswordMd5.c_str(), strPasswordMd5.c_str()) != 0) return false;
    if (pOut) *pOut = a;
    return true;
  }
  return false;
}

bool CAccountStore::Exists(const std::string& strEmail) const {
  std::lock_guard lock(m_lock);
  return std::any_of(m_vecAccounts.begin(), m_vecAccounts.end(),
                     [&](const T_ONLINE_ACCOUNT& a) { return SameEmail(a.strEmail, strEmail); });
}

bool CAccountStore::Register(T_ONLINE_ACCOUNT account, int* pUserId) {
  // The arguments are checked before the lock is taken. The capacity test, the duplicate test and
  // the insertion then happen under one lock, so two concurrent registrations cannot both take an
  // address.
  if (!ValidEmail(account.strEmail) || !ValidMd5(account.strPasswordMd5)) return false;
  // Country and use are 1-based positions in the shared online lists.
  if (account.nCountry < 1 || size_t(account.nCountry) > OnlineCountries().size()) return false;
  if (account.nUse < 1 || size_t(account.nUse) > OnlineUses().size()) return false;
  if (account.strFirstName.size() > 63 || account.strLastName.size() > 63 ||
      !ValidUtf8Text(account.strFirstName) || !ValidUtf8Text(account.strLastName))
    return false;
  std::lock_guard lock(m_lock);
  if (m_vecAccounts.size() >= kMaxAccounts) return false;
  for (const T_ONLINE_ACCOUNT& a : m_vecAccounts)
    if (SameEmail(a.strEmail, account.strEmail)) return false;
  // The digest is stored in lower case, so Accounts() and the fleet file always show one spelling.
  std::transform(account.strPasswordMd5.begin(), account.strPasswordMd5.end(), account.strPasswordMd5.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // Ids come from the shared counter, so each registration gets a higher id than any before it.
  account.nUserId = m_nNextId++;
  if (pUserId) *pUserId = account.nUserId;
  m_vecAccounts.push_back(std::move(account));
  return true;
}

bool CAccountStore::UpdateProfile(int nUserId, int nCountry, bool bNews, int nUse) {
  if (nCountry < 1 || size_t(nCountry) > OnlineCountries().size()) return false;
  if (nUse < 1 || size_t(nUse) > OnlineUses().size()) return false;
  std::lock_guard lock(m_lock);
  for (T_ONLINE_ACCOUNT& a : m_vecAccounts) {
    if (a.nUserId != nUserId) continue;
    a.nCountry = nCountry;
    a.bNews = bNews;
    a.nUse = nUse;
    return true;
  }
  return false;
}

bool CAccountStore::FindById(int nUserId, T_ONLINE_ACCOUNT* pOut) const {
  std::lock_guard lock(m_lock);
  for (const T_ONLINE_ACCOUNT& a : m_vecAccounts) {
    if (a.nUserId != nUserId) continue;
    if (pOut) *pOut = a;
    return true;
  }
  return false;
}

std::vector<T_ONLINE_ACCOUNT> CAccountStore::Accounts() const {
  std::lock_guard lock(m_lock);
  // A copy is returned, so callers can read it after the lock is released.
  return m_vecAccounts;
}

bool CAccountStore::RequestReset(const std::string& strEmail, const std::string& strLanguage) {
  if (!ValidEmail(strEmail) || strLanguage.size() > 15 || !ValidUtf8Text(strLanguage)) return false;
  std::lock_guard lock(m_lock);
  const bool bKnown = std::any_of(m_vecAccounts.begin(), m_vecAccounts.end(),
                                  [&](const T_ONLINE_ACCOUNT& a) { return SameEmail(a.strEmail, strEmail); });
  if (!bKnown) return false;
  // When the list is full, the oldest request is dropped. With 1000 kept, the 1001st request
  // removes the first one.
  if (m_vecResets.size() >= kMaxResets) m_vecResets.erase(m_vecResets.begin());
  m_vecResets.push_back({strEmail, strLanguage});
  return true;
}

std::vector<CAccountStore::T_RESET> CAccountStore::Resets() const {
  std::lock_guard lock(m_lock);
  return m_vecResets;
}

}  // namespace quorvix::nassim
