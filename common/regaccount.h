// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's online account (QUORVIX ID) as both consoles use it through a server's portal:
// the e-mail rules, the checks a new account must pass, and the steps of each account action.
// The registration wizard and `vantorix-cli account` call these, so both follow one set of
// rules. Every function takes a CCtrlCgi that is logged in to the server's portal and reports
// only through its result; the caller asks cgi.GetLastFailure() why a call failed.
//
//   CCtrlCgi cgi(hostId, &pins);
//   cgi.Login(u"http://192.168.1.20:8080", u"admin", password);
//   if (CheckRegEmail(cgi, email) == ERegEmail::kFree) ... cgi.UserRegistration(info) ...
//
// No Qt, no state: safe from any thread, with one thread at a time per CCtrlCgi.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/ctrlcgi.h"

namespace quorvix {

// Whether the address has the form the account service takes:
// ^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,6}$ on its UTF-8 bytes (so a letter beyond ASCII
// never matches). The expression is compiled once per process.
bool IsRegEmailFormat(std::string_view utf8);
bool IsRegEmailFormat(std::u16string_view email);

enum class ERegEmail {
  kFree,       // the form is right and the portal says no account has the address
  kBadFormat,  // refused before anything was sent
  kTaken,      // the portal says an account has it
  kUnknown,    // the portal did not answer, or its answer did not say (GetLastFailure tells)
};
// The form first, then the portal's CheckRegId.
ERegEmail CheckRegEmail(CCtrlCgi& cgi, std::u16string_view email);

// What a new account still lacks, in the order the form asks for it; kComplete when nothing.
enum class ERegField {
  kComplete,
  kNoFirstName,
  kNoLastName,
  kBadEmail,
  kNoPassword,
  kPasswordMismatch,
  kNoCountry,
  kNoUse,
};
ERegField CheckNewAccount(const T_REG_INFO& info, std::u16string_view passwordAgain);

// The country and use lists in a language; an empty language means the account's own
// (GetUserLang first). True when the portal gave the lists; they are appended to.
bool ReadRegLists(CCtrlCgi& cgi, std::vector<std::u16string>& countries, std::vector<std::u16string>& uses,
                  std::u16string_view language = {});

enum class ERegResult {
  kDone,
  kBadEmail,    // the address has not the form of IsRegEmailFormat; nothing was sent
  kEmailTaken,  // the portal says an account has the address
  kRefused,     // the portal refused, or did not answer (GetLastFailure tells)
};
// A new account: the address is checked again right before UserRegistration, since another
// console may have taken it since it was last looked at.
ERegResult RegisterNewAccount(CCtrlCgi& cgi, const T_REG_INFO& info);

// Asks the service to mail password-reset instructions to the address, in the server account's
// language (GetUserLang, then ForgotPwd). The address's form is left to the service.
bool RequestPasswordReset(CCtrlCgi& cgi, std::u16string_view email);

// Overwrites the record's password (see WipeText).
void WipeRegPassword(T_REG_INFO& info);

}  // namespace quorvix
