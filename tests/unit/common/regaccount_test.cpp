// SPDX-License-Identifier: GPL-3.0-or-later
// The online-account rules both consoles share: the e-mail form and what a new account needs.
// The calls themselves are tested against nas-sim (the CLI's and the wizard's lab tests).
#include "common/regaccount.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

TEST(RegEmailFormat, TopLevelPartOfTwoToSixLetters) {
  const struct {
    const char* email;
    bool ok;
  } cases[] = {
      {"a@example.c", false},
      {"a@example.co", true},
      {"a@example.com", true},
      {"a@example.info", true},
      {"a@example.tokyo", true},
      {"a@example.museum", true},
      {"a@example.abcdefg", false},
      {"j.doe+nas_1%x@mail-1.example.org", true},
      {"a@example.c0m", false},
      {"@example.com", false},
      {"a@@example.com", false},
      {"a b@example.com", false},
      {"a@example.com ", false},
      {"", false},
      // Only ASCII letters: the bytes of a letter beyond ASCII never match.
      {"zo\xC3\xAB@example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRegEmailFormat(std::string_view(c.email)), c.ok) << c.email;
  }
  EXPECT_FALSE(IsRegEmailFormat(std::u16string_view(u"zo\u00EB@example.com")));
  // A lone surrogate has no UTF-8 form: never an address.
  const char16_t broken[] = {u'a', 0xD800, u'@', u'b', u'.', u'c', u'o', 0};
  EXPECT_FALSE(IsRegEmailFormat(std::u16string_view(broken)));
}

TEST(RegNewAccount, NamesTheFirstMissingPart) {
  T_REG_INFO full;
  full.strFirstName = u"Ada";
  full.strLastName = u"Lovelace";
  full.strEmail = u"ada@example.org";
  full.strPassword = u"engine";
  full.nCountry = 3;
  full.nUse = 1;
  EXPECT_EQ(CheckNewAccount(full, u"engine"), ERegField::kComplete);
  const struct {
    void (*change)(T_REG_INFO&);
    const char16_t* again;
    ERegField expected;
  } cases[] = {
      {[](T_REG_INFO& i) { i.strFirstName.clear(); }, u"engine", ERegField::kNoFirstName},
      {[](T_REG_INFO& i) { i.strLastName.clear(); }, u"engine", ERegField::kNoLastName},
      {[](T_REG_INFO& i) { i.strEmail = u"ada@example"; }, u"engine", ERegField::kBadEmail},
      {[](T_REG_INFO& i) { i.strPassword.clear(); }, u"", ERegField::kNoPassword},
      {[](T_REG_INFO&) {}, u"Engine", ERegField::kPasswordMismatch},
      {[](T_REG_INFO& i) { i.nCountry = 0; }, u"engine", ERegField::kNoCountry},
      {[](T_REG_INFO& i) { i.nUse = 0; }, u"engine", ERegField::kNoUse},
  };
  for (const auto& c : cases) {
    T_REG_INFO info = full;
    c.change(info);
    EXPECT_EQ(CheckNewAccount(info, c.again), c.expected) << static_cast<int>(c.expected);
  }
}

}  // namespace
}  // namespace quorvix
