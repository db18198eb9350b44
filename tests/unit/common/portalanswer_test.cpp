// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the portal's JSON answers: flags, numbers and texts of every type, and what each
// operation makes of its answer.
#include "common/portalanswer.h"

#include <gtest/gtest.h>

#include "common/curlhttpclient/curlhttpclient.h"

namespace quorvix {
namespace {

// A parse failure is recorded, but the root is still returned so the caller's checks run.
Json::Value Parse(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(CCurlHttpClient::ParseJson(text, root)) << text;
  return root;
}

// Non-zero numbers and non-empty strings, arrays and objects read as true; null, zero and empty
// values as false.
TEST(PortalAnswer, FlagsAreTrueAsTheirJsonLibraryHasIt) {
  const struct {
    const char* value;
    bool flag;
  } cases[] = {
      {"true", true}, {"false", false}, {"null", false}, {"1", true},         {"0", false},
      {"-3", true},   {"0.0", false},   {"0.5", true},   {"\"\"", false},     {"\"no\"", true},
      {"[]", false},  {"[0]", true},    {"{}", false},   {"{\"a\":0}", true}, {"18446744073709551615", true},
  };
  for (const auto& c : cases) {
    // Each value is wrapped as the member "f" of an object.
    EXPECT_EQ(ReadFlag(Parse(std::string("{\"f\":") + c.value + "}"), "f"), c.flag) << c.value;
  }
  // A missing member reads as false.
  EXPECT_FALSE(ReadFlag(Parse("{}"), "f"));
}

// Only whole numbers inside int's range are read: 10.0 counts, 10.5 does not, 2147483647 passes
// while one above it and -2147483649 fall back to -1, as do strings, flags, null, arrays and
// objects.
TEST(PortalAnswer, NumbersOfAnotherTypeReadAsMissing) {
  const struct {
    const char* value;
    int number;
  } cases[] = {
      {"45", 45},         {"-2", -2},          {"10.0", 10},  {"10.5", -1}, {"\"45\"", -1},
      {"true", -1},       {"null", -1},        {"[45]", -1},  {"{}", -1},   {"2147483647", 2147483647},
      {"2147483648", -1}, {"-2147483649", -1}, {"1e300", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadInt(Parse(std::string("{\"n\":") + c.value + "}"), "n", -1), c.number) << c.value;
  }
  // A negative number is not an unsigned value, so the default 7 comes back.
  EXPECT_EQ(ReadUnsigned(Parse(R"({"n":-5})"), "n", 7), 7);
  EXPECT_EQ(ReadUnsigned(Parse(R"({"n":5})"), "n", 7), 5);
}

TEST(PortalAnswer, TextsOfAnotherTypeReadAsEmpty) {
  const Json::Value root = Parse(R"({"s":"Z\u00fcrich","n":5,"a":["x"],"b":true,"z":"a\u0000b"})");
  // ReadText decodes the UTF-8 into UTF-16, while ReadBytes returns the raw UTF-8 bytes.
  EXPECT_EQ(ReadText(root, "s"), u"Z\u00FCrich");
  EXPECT_EQ(ReadBytes(root, "s"), "Z\xC3\xBCrich");
  for (const char* name : {"n", "a", "b", "missing"}) EXPECT_EQ(ReadText(root, name), u"") << name;
  // The embedded NUL is kept, so the length is three and not the length up to the first zero byte.
  EXPECT_EQ(ReadBytes(root, "z"), std::string("a\0b", 3));
}

TEST(PortalAnswer, RootsThatAreNotObjectsHaveNoMembers) {
  for (const char* text : {"[1,2]", "\"success\"", "7", "true", "null"}) {
    const Json::Value root = Parse(text);
    std::string sid = "kept";
    std::u16string account;
    int status = 99;
    EXPECT_FALSE(ReadFlag(root, "success")) << text;
    // A non-object root gives the failure result of each reader: login 0 with sid untouched,
    // upload -1, update -1 with status set to -1.
    EXPECT_EQ(ReadLoginAnswer(root, sid), 0) << text;
    EXPECT_EQ(sid, "kept");
    EXPECT_EQ(ReadFwUploadAnswer(root, account), -1) << text;
    EXPECT_EQ(ReadFwUpdateAnswer(root, status), -1) << text;
    EXPECT_EQ(status, -1);
  }
}

TEST(PortalAnswer, Login) {
  std::string sid;
  // On success the sid is overwritten, even with an empty string when it is missing or not text.
  EXPECT_EQ(ReadLoginAnswer(Parse(R"({"success":true,"sid":"a1b2"})"), sid), 1);
  EXPECT_EQ(sid, "a1b2");
  sid = "old";
  EXPECT_EQ(ReadLoginAnswer(Parse(R"({"success":true})"), sid), 1);
  EXPECT_EQ(sid, "");
  sid = "old";
  EXPECT_EQ(ReadLoginAnswer(Parse(R"({"success":true,"sid":12})"), sid), 1);
  EXPECT_EQ(sid, "");
  sid = "old";
  // A refused login leaves sid as it was.
  EXPECT_EQ(ReadLoginAnswer(Parse(R"({"success":false,"sid":"x"})"), sid), 0);
  EXPECT_EQ(sid, "old");
}

TEST(PortalAnswer, CheckRegIdSaysFreeOnlyWhenTheAnswerSaysSo) {
  const struct {
    const char* answer;
    int result;
  } cases[] = {
      {R"({"exist":false})", 1}, {R"({"exist":0})", 1}, {R"({"exist":null})", 1},    {R"({"exist":true})", 0},
      {R"({"exist":"yes"})", 0}, {R"({})", 0},          {R"({"success":false})", 0},
  };
  // Only a present "exist" that reads false (false, 0, null) means free; a missing member, as in
  // {}, is not free.
  for (const auto& c : cases) EXPECT_EQ(ReadCheckRegIdAnswer(Parse(c.answer)), c.result) << c.answer;
}

TEST(PortalAnswer, RegInfoFillsTheAccountAndLeavesTheUse) {
  T_REG_INFO info;
  info.strEmail = u"a@b.org";
  info.strPassword = u"pw";
  info.nUse = 4;
  ASSERT_EQ(ReadRegInfoAnswer(Parse(R"({"login":true,"user-id":42,"first-name":"Zo\u00eb","last-name":"Ng",
                                        "country":3,"news-subscribe":true})"),
                              info),
            1);
  EXPECT_EQ(info.nUserId, 42);
  EXPECT_EQ(info.strFirstName, u"Zo\u00EB");
  EXPECT_EQ(info.strLastName, u"Ng");
  EXPECT_EQ(info.nCountry, 3);
  EXPECT_EQ(info.nNewsSubscribe, 1);
  EXPECT_EQ(info.nUse, 4);
  EXPECT_EQ(info.strEmail, u"a@b.org");
  EXPECT_EQ(info.strPassword, u"pw");

  // Members missing or of another type: no user id, no country, no names, no subscription.
  ASSERT_EQ(ReadRegInfoAnswer(Parse(R"({"login":1,"user-id":"42","first-name":7,"country":-1})"), info), 1);
  EXPECT_EQ(info.nUserId, -1);
  EXPECT_EQ(info.strFirstName, u"");
  EXPECT_EQ(info.strLastName, u"");
  EXPECT_EQ(info.nCountry, 0);
  EXPECT_EQ(info.nNewsSubscribe, 0);

  T_REG_INFO untouched;
  untouched.nUserId = 9;
  // A refused login returns 0 and leaves the whole struct alone.
  EXPECT_EQ(ReadRegInfoAnswer(Parse(R"({"login":false,"user-id":42})"), untouched), 0);
  EXPECT_EQ(untouched.nUserId, 9);
}

TEST(PortalAnswer, LangInfoAppendsTheKeyedTextsInOrder) {
  std::vector<std::u16string> countries{u"kept"}, uses;
  // Entries are appended after "kept"; an entry is read only if it is an object keyed by its
  // 1-based position holding text, so {"3":...} in second place, the bare 7 and the array value
  // each append "".
  ASSERT_EQ(ReadLangInfoAnswer(Parse(R"({"fetch":true,
      "country":[{"1":"Austria"},{"2":"Belgium"},{"3":"\u010cesko"}],
      "used":[{"1":"Home"},{"3":"wrong key"},7,{"3":["not text"]}]})"),
                               countries, uses),
            1);
  EXPECT_EQ(countries, (std::vector<std::u16string>{u"kept", u"Austria", u"Belgium", u"\u010Cesko"}));
  EXPECT_EQ(uses, (std::vector<std::u16string>{u"Home", u"", u"", u""}));

  std::vector<std::u16string> none1, none2;
  // A "country" that is an object and not an array appends nothing but still returns 1; "fetch"
  // false returns 0.
  EXPECT_EQ(ReadLangInfoAnswer(Parse(R"({"fetch":true,"country":{"1":"x"}})"), none1, none2), 1);
  EXPECT_TRUE(none1.empty());
  EXPECT_EQ(ReadLangInfoAnswer(Parse(R"({"fetch":false,"country":[{"1":"x"}]})"), none1, none2), 0);
  EXPECT_TRUE(none1.empty());
}

TEST(PortalAnswer, UserLang) {
  // The language is read only when "success" is true and the value is text.
  EXPECT_EQ(ReadUserLangAnswer(Parse(R"({"success":true,"language":"ger"})")), u"ger");
  EXPECT_EQ(ReadUserLangAnswer(Parse(R"({"success":false,"language":"ger"})")), u"");
  EXPECT_EQ(ReadUserLangAnswer(Parse(R"({"success":true,"language":3})")), u"");
}

TEST(PortalAnswer, FwUpload) {
  const struct {
    const char* answer;
    int result;
    std::u16string account;
  } cases[] = {
      {R"({"success":true,"status":13})", 0, u""},
      {R"({"success":false,"status":10,"account":"admin"})", 10, u"admin"},
      {R"({"status":10})", 10, u""},
      {R"({"status":13,"account":"admin"})", 13, u""},
      {R"({"status":4})", 4, u""},
      {R"({"status":12})", 12, u""},
      {R"({"success":false})", -1, u""},
      {R"({"success":false,"status":"10"})", -1, u""},
      // "0" means uploaded to every caller; a portal that said no must not read as yes.
      {R"({"success":false,"status":0})", -1, u""},
  };
  for (const auto& c : cases) {
    std::u16string account;
    EXPECT_EQ(ReadFwUploadAnswer(Parse(c.answer), account), c.result) << c.answer;
    EXPECT_EQ(account, c.account) << c.answer;
  }
}

TEST(PortalAnswer, FwUpdate) {
  const struct {
    const char* answer;
    int progress;
    int status;
  } cases[] = {
      {R"({"status":2,"progress":45})", 45, 2},
      {R"({"status":8,"progress":45})", -1, 8},
      {R"({"status":8})", -1, 8},
      {R"({"status":2})", -1, 2},
      {R"({"progress":100})", 100, -1},
      {R"({"status":"8","progress":30})", 30, -1},
      {R"({"status":2,"progress":"45"})", -1, 2},
  };
  for (const auto& c : cases) {
    // status starts at 0, so a -1 proves the reader wrote it.
    int status = 0;
    EXPECT_EQ(ReadFwUpdateAnswer(Parse(c.answer), status), c.progress) << c.answer;
    EXPECT_EQ(status, c.status) << c.answer;
  }
}

}  // namespace
}  // namespace quorvix
