// SPDX-License-Identifier: GPL-3.0-or-later
// The web-portal client against a portal of the tests' own: the URL and body of every
// operation, what it makes of the answers, and that every kind of failure gives its failure value.
#include "common/ctrlcgi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "common/commfunc.h"
#include "tests/support/portalserver.h"
#include "tests/support/tempdir.h"

namespace quorvix {
namespace {

using test::PortalServer;

class CtrlCgiTest : public testing::Test {
 protected:
  // Logs in with the answer given (the portal keeps answering {"success":true} afterwards).
  void LogIn(const std::string& answer = R"({"success":true,"sid":"S1d"})") {
    m_portal.AnswerJson(answer);
    ASSERT_EQ(m_cgi.Login(m_portal.BaseUrl16(), u"admin", u"pw"), 1);
    m_portal.AnswerJson(R"({"success":true})");
  }

  PortalServer m_portal;
  CCtrlCgi m_cgi;
};

// Worked example: the account keeps its space as it is, while the password is form-encoded, so
// space becomes +, & becomes %26, = becomes %3D, + becomes %2B, % becomes %25, ! becomes %21, and
// é is sent as its two UTF-8 bytes, each percent-escaped.
TEST_F(CtrlCgiTest, LoginSendsThePasswordFormEncodedAndTheAccountAsItIs) {
  m_portal.AnswerJson(R"({"success":true,"sid":"0123abcd"})");
  EXPECT_EQ(m_cgi.Login(m_portal.BaseUrl16(), u"ad min", u"p a&s=s+w%rd!\u00E9"), 1);
  const test::ReceivedRequest req = m_portal.LastRequest();
  EXPECT_EQ(req.target, "/portal/apis/login.cgi?act=login");
  EXPECT_EQ(req.body, "account=ad min&password=p+a%26s%3Ds%2Bw%25rd%21%C3%A9");
  // The UTF-16 URL given to Login is kept and comes back from GetBaseUrl in its narrow form.
  EXPECT_EQ(m_cgi.GetBaseUrl(), m_portal.BaseUrl());
  EXPECT_EQ(m_cgi.GetSessionId(), "0123abcd");
  EXPECT_EQ(m_cgi.GetLastFailure(), CgiFailure::kNone);

  // Logout posts an empty body and puts the session id from the login into the query.
  EXPECT_EQ(m_cgi.Logout(), 1);
  EXPECT_EQ(m_portal.LastRequest().target, "/portal/apis/login.cgi?act=logout&sid=0123abcd");
  EXPECT_EQ(m_portal.LastRequest().body, "");
  EXPECT_EQ(m_cgi.GetSessionId(), "0123abcd");  // a logout does not change the object
}

// An answer with success but no sid still counts as a login, and the session id it leaves is
// empty.
TEST_F(CtrlCgiTest, LoginWithoutASessionIdSucceedsWithAnEmptyOne) {
  LogIn(R"({"success":true})");
  EXPECT_EQ(m_cgi.GetSessionId(), "");
  EXPECT_EQ(m_cgi.SignOut(), 1);
  // The empty session id is still sent as an empty sid parameter, not left off the query.
  EXPECT_EQ(m_portal.LastRequest().target, "/portal/apis/register.cgi?act=sign-out&sid=");
}

TEST_F(CtrlCgiTest, AFailedLoginLeavesTheObjectAsItWas) {
  LogIn(R"({"success":true,"sid":"first"})");
  // A second server with its own address, so a failed login that overwrote the base URL would show
  // in GetBaseUrl.
  PortalServer other;
  // Three ways a login fails: success false with a sid that must not be taken over, a page that is
  // not JSON, and JSON without a success flag.
  for (const char* answer : {R"({"success":false,"sid":"second"})", "<html>login</html>", "{}"}) {
    other.AnswerJson(answer);
    EXPECT_EQ(m_cgi.Login(other.BaseUrl16(), u"admin", u"wrong"), 0) << answer;
    EXPECT_EQ(m_cgi.GetBaseUrl(), m_portal.BaseUrl());
    EXPECT_EQ(m_cgi.GetSessionId(), "first");
  }
  // Nothing listens on ClosedPort, so the connection itself fails and the failure is kTransport
  // rather than a parse failure.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedPort());
  EXPECT_EQ(m_cgi.Login(Utf8ToUtf16(closed), u"admin", u"pw"), 0);
  EXPECT_EQ(m_cgi.GetLastFailure(), CgiFailure::kTransport);
  EXPECT_EQ(m_cgi.GetSessionId(), "first");
}

// Every operation after a login is checked for its target with the sid appended last, its exact
// body, and a Content-Length equal to the body size.
TEST_F(CtrlCgiTest, EveryOperationSendsItsUrlAndBody) {
  LogIn();
  // The values exercise the encoding: a plus in the email, non-ASCII letters, an apostrophe, an
  // ampersand and spaces.
  T_REG_INFO info;
  info.nUserId = 77;
  info.strEmail = u"j.doe+nas@example.org";
  info.strPassword = u"Pa\u00DF w0rd";
  info.strFirstName = u"Zo\u00EB";
  info.strLastName = u"O'Neil&Co Ltd";
  info.nCountry = 12;
  info.nNewsSubscribe = 1;
  info.nUse = 2;
  // Passwords go out as the MD5 hex of their UTF-8 bytes, so the expected body hashes the UTF-8
  // form of the password above.
  const std::string md5 = Md5Hex("Pa\xC3\x9F w0rd");
  std::vector<std::u16string> countries, uses;
  int status = 0;

  const struct {
    const char* action;
    std::function<void()> call;
    std::string body;
  } cases[] = {
      {"login.cgi?act=logout", [&] { m_cgi.Logout(); }, ""},
      {"register.cgi?act=sign-in", [&] { m_cgi.SignIn(info.strEmail, info.strPassword); },
       "email=j.doe%2Bnas@example.org&passwd=" + md5},
      {"register.cgi?act=sign-out", [&] { m_cgi.SignOut(); }, ""},
      {"register.cgi?act=check-reg-id", [&] { m_cgi.CheckRegId(info.strEmail); },
       "email=j.doe%2Bnas@example.org"},
      {"register.cgi?act=user-registration", [&] { m_cgi.UserRegistration(info); },
       "email=j.doe%2Bnas@example.org&passwd=" + md5 +
           "&first-name=Zo\xC3\xAB&last-name=O'Neil%26Co+Ltd&country=12&news-subscribe=1&used-id=2"},
      {"register.cgi?act=get-reg-info", [&] { m_cgi.GetRegInfo(info); },
       "email=j.doe%2Bnas@example.org&passwd=" + md5},
      {"register.cgi?act=update-profile", [&] { m_cgi.UpdateProfile(info); },
       "user-id=77&country=12&news-subscribe=1&used-id=2"},
      {"register.cgi?act=get-lang-info", [&] { m_cgi.GetLangInfo(countries, uses, u"ger"); }, "language=ger"},
      {"register.cgi?act=get-user-lang", [&] { m_cgi.GetUserLang(); }, ""},
      {"register.cgi?act=forgot-pwd", [&] { m_cgi.ForgotPwd(info.strEmail, u"eng"); },
       "email=j.doe%2Bnas@example.org&language=eng"},
      {"settings/fwupdate.cgi?act=get", [&] { m_cgi.FwUpdateGet(status); }, ""},
  };
  // Per the expected bodies, @ and the apostrophe pass unescaped, + & and space are encoded, and
  // the first name goes as raw UTF-8 bytes.
  for (const auto& c : cases) {
    c.call();
    const test::ReceivedRequest req = m_portal.LastRequest();
    EXPECT_EQ(req.target, std::string("/portal/apis/") + c.action + "&sid=S1d") << c.action;
    EXPECT_EQ(req.body, c.body) << c.action;
    EXPECT_EQ(req.contentLength, std::to_string(c.body.size())) << c.action;
  }
}

// For each kind of failure, every operation runs on a freshly logged-in client and must return its
// failure value and leave its out-parameters as they were.
TEST_F(CtrlCgiTest, FailuresGiveTheFailureValueOfEveryOperation) {
  test::TempDir dir;
  // A readable image, so FwUpload reaches the portal and its result comes from the answer, not
  // from the file.
  std::ofstream(dir / "fw.img") << "image";
  const std::u16string image = Utf8ToUtf16(dir / "fw.img");

  // No answer text: the portal is gone after the login.
  const struct {
    const char* what;
    const char* answer;
    CgiFailure failure;
    int uploadResult;  // FwUpload: -1, or the status the portal gave
    int updateStatus;  // FwUpdateGet's out status
  } kinds[] = {
      {"unreachable", nullptr, CgiFailure::kTransport, -1, 0},
      {"not JSON", "<html>Server Error</html>", CgiFailure::kNotJson, -1, 0},
      {"empty body", "", CgiFailure::kNotJson, -1, 0},
      {"flags missing", "{}", CgiFailure::kNone, -1, -1},
      {"flags false",
       R"({"success":false,"login":false,"exist":true,"register":false,"update":false,"fetch":false,
           "status":8,"progress":50})",
       CgiFailure::kNone, 8, 8},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // A fresh client per kind, so GetLastFailure reflects only this kind.
    CCtrlCgi cgi;
    std::optional<PortalServer> gone;
    PortalServer* portal = &m_portal;
    // For the unreachable kind, a separate server logs the client in; reset below destroys it, so
    // later calls find no listener.
    if (kind.answer == nullptr) portal = &gone.emplace();
    portal->AnswerJson(R"({"success":true,"sid":"x"})");
    ASSERT_EQ(cgi.Login(portal->BaseUrl16(), u"admin", u"pw"), 1);
    if (kind.answer == nullptr) {
      gone.reset();
    } else {
      // Status 500 still lets a JSON body parse (see the HTTP client tests), so the kinds differ
      // by body only.
      m_portal.AnswerJson(kind.answer, 500);
    }
    T_REG_INFO info;
    info.nUserId = 5;
    info.strFirstName = u"kept";
    std::vector<std::u16string> countries{u"kept"}, uses;
    std::u16string account = u"kept";
    int status = 99;

    // GetLastFailure is checked after the first call and again after the last one, so every
    // operation in between keeps the same failure value.
    EXPECT_EQ(cgi.Logout(), 0);
    EXPECT_EQ(cgi.GetLastFailure(), kind.failure);
    EXPECT_EQ(cgi.SignIn(u"a@b.org", u"pw"), 0);
    EXPECT_EQ(cgi.SignOut(), 0);
    EXPECT_EQ(cgi.CheckRegId(u"a@b.org"), 0);
    EXPECT_EQ(cgi.UserRegistration(info), 0);
    EXPECT_EQ(cgi.GetRegInfo(info), 0);
    // A failed GetRegInfo writes nothing into info.
    EXPECT_EQ(info.nUserId, 5);
    EXPECT_EQ(info.strFirstName, u"kept");
    EXPECT_EQ(cgi.UpdateProfile(info), 0);
    EXPECT_EQ(cgi.GetLangInfo(countries, uses, u"eng"), 0);
    EXPECT_EQ(countries, std::vector<std::u16string>{u"kept"});
    EXPECT_TRUE(uses.empty());
    EXPECT_EQ(cgi.GetUserLang(), u"");
    EXPECT_EQ(cgi.ForgotPwd(u"a@b.org", u"eng"), 0);
    // FwUpload gives -1 unless the answer carried a status, as the status 8 of the last kind does.
    EXPECT_EQ(cgi.FwUpload(image, account), kind.uploadResult);
    EXPECT_EQ(account, u"kept");
    // FwUpdateGet returns -1 in every kind but writes status even so: 0 when nothing parsed, -1
    // when the key is missing, the portal's value otherwise.
    EXPECT_EQ(cgi.FwUpdateGet(status), -1);
    EXPECT_EQ(status, kind.updateStatus);
    EXPECT_EQ(cgi.GetLastFailure(), kind.failure);
  }
}

TEST_F(CtrlCgiTest, AccountAnswersAreRead) {
  LogIn();
  // news-subscribe true becomes 1, and nUse, absent from the answer, keeps its 4.
  m_portal.AnswerJson(R"({"login":true,"user-id":42,"first-name":"Zo\u00eb","last-name":"Ng","country":3,
                          "news-subscribe":true})");
  T_REG_INFO info;
  info.strEmail = u"a@b.org";
  info.nUse = 4;
  EXPECT_EQ(m_cgi.GetRegInfo(info), 1);
  EXPECT_EQ(info.nUserId, 42);
  EXPECT_EQ(info.strFirstName, u"Zo\u00EB");
  EXPECT_EQ(info.nCountry, 3);
  EXPECT_EQ(info.nNewsSubscribe, 1);
  EXPECT_EQ(info.nUse, 4);

  // Each list arrives as an array of one-key objects; only the values are appended, in order,
  // after what the vector already held.
  m_portal.AnswerJson(R"({"fetch":true,"country":[{"1":"Austria"},{"2":"Belgium"},{"3":"Chile"}],
                          "used":[{"1":"Home"},{"2":"Office"}]})");
  std::vector<std::u16string> countries{u"kept"}, uses;
  EXPECT_EQ(m_cgi.GetLangInfo(countries, uses, u"eng"), 1);
  EXPECT_EQ(countries, (std::vector<std::u16string>{u"kept", u"Austria", u"Belgium", u"Chile"}));
  EXPECT_EQ(uses, (std::vector<std::u16string>{u"Home", u"Office"}));

  m_portal.AnswerJson(R"({"success":true,"language":"jpn"})");
  EXPECT_EQ(m_cgi.GetUserLang(), u"jpn");

  // CheckRegId gives 1 when exist is false (the address is free) and 0 when it is taken.
  m_portal.AnswerJson(R"({"exist":false})");
  EXPECT_EQ(m_cgi.CheckRegId(u"free@b.org"), 1);
  m_portal.AnswerJson(R"({"exist":true})");
  EXPECT_EQ(m_cgi.CheckRegId(u"taken@b.org"), 0);
  // Non-boolean values such as "yes" and 1 are accepted as true flags.
  m_portal.AnswerJson(R"({"login":"yes","register":1,"update":true})");
  EXPECT_EQ(m_cgi.SignIn(u"a@b.org", u"pw"), 1);
  EXPECT_EQ(m_cgi.UserRegistration(info), 1);
  EXPECT_EQ(m_cgi.UpdateProfile(info), 1);
}

TEST_F(CtrlCgiTest, FirmwareUploadSendsTheImageAndReadsTheStatus) {
  LogIn();
  test::TempDir dir;
  const std::string image =
      "\x7F"
      "IMG-firmware-bytes\0\xFF";
  std::ofstream(dir / "HV-2.1.img", std::ios::binary) << image;
  const std::u16string path = Utf8ToUtf16(dir / "HV-2.1.img");

  const struct {
    const char* answer;
    int result;
    std::u16string account;
  } cases[] = {
      {R"({"success":true})", 0, u"kept"},
      {R"({"success":false,"status":10,"account":"admin"})", 10, u"admin"},
      {R"({"success":false,"status":13})", 13, u"kept"},
      {R"({"success":false,"status":4})", 4, u"kept"},
  };
  // Success gives 0, a failure gives the answer's status, and account changes only when the answer
  // carries one.
  for (const auto& c : cases) {
    m_portal.AnswerJson(c.answer);
    std::u16string account = u"kept";
    EXPECT_EQ(m_cgi.FwUpload(path, account), c.result) << c.answer;
    EXPECT_EQ(account, c.account) << c.answer;
    const test::ReceivedRequest req = m_portal.LastRequest();
    EXPECT_EQ(req.target, "/portal/apis/settings/fwupload.cgi?act=upload&sid=S1d");
    // The multipart part is named after the file itself, and its filename is the same.
    ASSERT_EQ(req.files.count("HV-2.1.img"), 1u);
    EXPECT_EQ(req.files.find("HV-2.1.img")->second.filename, "HV-2.1.img");
    EXPECT_EQ(req.files.find("HV-2.1.img")->second.content, image);
  }
}

// Progress is returned only for status 2 with a progress field; status 8 gives -1 even with
// progress 50, and a missing progress gives -1. status is written in each case.
TEST_F(CtrlCgiTest, FirmwareUpdateProgress) {
  LogIn();
  const struct {
    const char* answer;
    int progress;
    int status;
  } cases[] = {
      {R"({"status":8,"progress":50})", -1, 8},
      {R"({"status":2,"progress":45})", 45, 2},
      {R"({"status":2,"progress":100})", 100, 2},
      {R"({"status":2})", -1, 2},
  };
  for (const auto& c : cases) {
    m_portal.AnswerJson(c.answer);
    int status = 99;
    EXPECT_EQ(m_cgi.FwUpdateGet(status), c.progress) << c.answer;
    EXPECT_EQ(status, c.status) << c.answer;
  }
}

TEST_F(CtrlCgiTest, AnArgumentWithoutAUtf8FormIsNotSent) {
  LogIn();
  const std::size_t before = m_portal.RequestCount();
  // A lone high surrogate has no UTF-8 form, so the call fails before building any request.
  const std::u16string broken = std::u16string(u"pw") + u'\xD800';
  EXPECT_EQ(m_cgi.SignIn(u"a@b.org", broken), 0);
  EXPECT_EQ(m_cgi.GetLastFailure(), CgiFailure::kBadRequest);
  EXPECT_EQ(m_cgi.Login(m_portal.BaseUrl16(), u"admin", broken), 0);
  // The failed Login keeps the session that LogIn set.
  EXPECT_EQ(m_cgi.GetSessionId(), "S1d");
  // An unchanged request count shows that neither call reached the portal.
  EXPECT_EQ(m_portal.RequestCount(), before);
}

// Before any login there is no base URL, so calls fail as kTransport without sending anything.
TEST_F(CtrlCgiTest, CallsBeforeALoginGoNowhere) {
  EXPECT_EQ(m_cgi.Logout(), 0);
  EXPECT_EQ(m_cgi.GetLastFailure(), CgiFailure::kTransport);
  EXPECT_EQ(m_cgi.GetUserLang(), u"");
  EXPECT_EQ(m_portal.RequestCount(), 0u);
}

TEST_F(CtrlCgiTest, AHangingPortalEndsTheCallWithinTheBound) {
  test::SilentPort silent;
  T_TRANSFER_LIMITS limits;
  // With a one-second stall time, the login against a portal that never answers ends with
  // libcurl's timeout code.
  limits.nFieldsStallSeconds = 1;
  m_cgi.SetTransferLimits(limits);
  EXPECT_EQ(m_cgi.Login(Utf8ToUtf16("http://127.0.0.1:" + std::to_string(silent.Port())), u"admin", u"pw"),
            0);
  EXPECT_EQ(m_cgi.GetLastFailure(), CgiFailure::kTransport);
  EXPECT_EQ(m_cgi.GetLastTransferResult(), CURLE_OPERATION_TIMEDOUT);
}

}  // namespace
}  // namespace quorvix
