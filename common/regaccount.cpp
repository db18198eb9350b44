// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/regaccount.h"

#include <regex>

#include "common/commfunc.h"

namespace quorvix {
namespace {

const std::regex& EmailPattern() {
  // Compiled on first use, once per process (thread-safe static initialisation).
  static const std::regex pattern("^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}$",
                                  std::regex::ECMAScript | std::regex::optimize);
  return pattern;
}

}  // namespace

bool IsRegEmailFormat(std::string_view utf8) {
  // regex_match needs the whole range to match; on raw UTF-8 bytes any non-ASCII letter fails the
  // character classes.
  return std::regex_match(utf8.begin(), utf8.end(), EmailPattern());
}

bool IsRegEmailFormat(std::u16string_view email) {
  std::string utf8;
  // A failed conversion counts as a bad form, and the byte check is skipped.
  return Utf16ToUtf8(email, utf8) && IsRegEmailFormat(std::string_view(utf8));
}

ERegEmail CheckRegEmail(CCtrlCgi& cgi, std::u16string_view email) {
  if (!IsRegEmailFormat(email)) return ERegEmail::kBadFormat;
  // 1 means free and 0 taken; any other result, a failed request included, is kUnknown.
  switch (cgi.CheckRegIdState(email)) {
    case 1:
      return ERegEmail::kFree;
    case 0:
      return ERegEmail::kTaken;
    default:
      return ERegEmail::kUnknown;
  }
}

ERegField CheckNewAccount(const T_REG_INFO& info, std::u16string_view passwordAgain) {
  // Checks run in form order and the first gap is returned: an empty last name with a bad e-mail
  // gives kNoLastName.
  if (info.strFirstName.empty()) return ERegField::kNoFirstName;
  if (info.strLastName.empty()) return ERegField::kNoLastName;
  if (!IsRegEmailFormat(info.strEmail)) return ERegField::kBadEmail;
  if (info.strPassword.empty()) return ERegField::kNoPassword;
  if (info.strPassword != passwordAgain) return ERegField::kPasswordMismatch;
  // Country and use are chosen indices starting at 1; 0 or less means nothing was chosen.
  if (info.nCountry < 1) return ERegField::kNoCountry;
  if (info.nUse < 1) return ERegField::kNoUse;
  return ERegField::kComplete;
}

bool ReadRegLists(CCtrlCgi& cgi, std::vector<std::u16string>& countries, std::vector<std::u16string>& uses,
                  std::u16string_view language) {
  // A given language skips GetUserLang, so only one request is made.
  if (!language.empty()) return cgi.GetLangInfo(countries, uses, language) == 1;
  // A failed GetUserLang leaves the language empty: the portal then answers in its default.
  const std::u16string accountLanguage = cgi.GetUserLang();
  return cgi.GetLangInfo(countries, uses, accountLanguage) == 1;
}

ERegResult RegisterNewAccount(CCtrlCgi& cgi, const T_REG_INFO& info) {
  // kUnknown becomes kRefused; UserRegistration is sent only when the portal has just said the
  // address is free.
  switch (CheckRegEmail(cgi, info.strEmail)) {
    case ERegEmail::kBadFormat:
      return ERegResult::kBadEmail;
    case ERegEmail::kTaken:
      return ERegResult::kEmailTaken;
    case ERegEmail::kUnknown:
      return ERegResult::kRefused;
    case ERegEmail::kFree:
      break;
  }
  return cgi.UserRegistration(info) == 1 ? ERegResult::kDone : ERegResult::kRefused;
}

bool RequestPasswordReset(CCtrlCgi& cgi, std::u16string_view email) {
  // A failed GetUserLang gives an empty language, which is passed on to ForgotPwd unchanged.
  const std::u16string language = cgi.GetUserLang();
  return cgi.ForgotPwd(email, language) == 1;
}

void WipeRegPassword(T_REG_INFO& info) {
  WipeText(info.strPassword);
}

}  // namespace quorvix
