// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated web portals through curl, the real client program, in the network lab:
// every endpoint and act the console uses, over http and https.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/ctrlcgi.h"
#include "tests/support/childprocess.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/tempdir.h"
#include "tools/nas-sim/fleetfile.h"

namespace {

using namespace std::chrono_literals;
using quorvix::nassim::Md5Hex;
using quorvix::test::NasSimProcess;
using quorvix::test::RunProgram;
using quorvix::test::T_NASSIM_OPTIONS;
using quorvix::test::TempDir;

constexpr char kFleet[] = R"({
  "servers": [
    {"hostId": "02:51:56:30:00:01", "name": "Web", "model": "QX-420", "firmware": "4.2.1.2150", "portalPort": 8080,
     "admin": {"user": "admin", "password": "p@ss w+rd&1"},
     "portalUsers": [{"user": "operator", "password": "op"}], "language": "GER",
     "behaviour": {"bootMs": 200}},
    {"hostId": "02:51:56:30:00:02", "name": "Tls", "model": "QX-210", "firmware": "1.0", "https": true,
     "portalPort": 8443, "behaviour": {"failFirmwareUpdate": true}},
    {"hostId": "02:51:56:30:00:03", "name": "Guarded", "portalPort": 8082,
     "behaviour": {"blockedClients": ["127.0.0.1"]}}
  ],
  "onlineAccounts": [
    {"email": "known@example.com", "password": "pw", "firstName": "Kim", "lastName": "Known", "country": 5,
     "use": 2, "newsSubscribe": true}
  ]
})";
// The tests reach the three fleet servers at these addresses, in the order they are listed. The
// simulator's control commands number them the same way: "withdraw 0" acts on Web and "get 1
// firmware" reads Tls.
const std::string kWeb = "http://127.0.0.2:8080";
const std::string kTls = "https://127.0.0.3:8443";
const std::string kGuarded = "http://127.0.0.4:8082";

// Holds the outcome of one curl run; json is only worth reading when bJson is set.
struct Reply {
  int nExit = -1;  // curl's exit code
  // This is curl's standard output exactly as printed; with -w it is the written-out value rather
  // than a page.
  std::string body;
  Json::Value json;
  // Set only when the output parses as JSON and the top level is an object. An empty reply, an
  // HTML page or a JSON array all leave it false.
  bool bJson = false;
};

// One POST as the console makes it: the body sent as it is, certificates not checked.
Reply Curl(std::vector<std::string> args) {
  // -s keeps curl's progress meter out of standard output, so body holds only what the server
  // sent. --max-time caps each request at 10 s, and RunProgram's 20 s bounds the whole process
  // beyond that.
  std::vector<std::string> argv = {"curl", "-s", "--max-time", "10"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = RunProgram(argv, 20s);
  Reply r;
  r.nExit = run.nExitCode;
  r.body = run.strOut;
  std::istringstream in(run.strOut);
  std::string errors;
  // A failed parse is not an error for the caller. It only clears bJson, which is how tests tell a
  // refused or withdrawn portal from a JSON refusal.
  r.bJson = Json::parseFromStream(Json::CharReaderBuilder(), in, &r.json, &errors) && r.json.isObject();
  return r;
}

// The HTTP status of a GET.
std::string Status(const std::string& url, const std::vector<std::string>& extra = {}) {
  // -o /dev/null drops the page and -w prints only the status code, so the output is three digits
  // such as "200", or "000" when no HTTP answer came.
  std::vector<std::string> args = {"-o", "/dev/null", "-w", "%{http_code}"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  std::string code = Curl(args).body;
  while (!code.empty() && code.back() == '\n') code.pop_back();
  // Any trailing newlines have been trimmed, so callers compare against the bare code string.
  return code;
}

// -k lets the same helper talk to the self-signed https portal. --data-binary sends the body byte
// for byte, so '+' and '%XX' reach the server unchanged. An empty body still makes a POST.
Reply Post(const std::string& base, const std::string& path, const std::string& body = "") {
  return Curl({"-k", "--data-binary", body, base + path});
}

// encodedPassword must already be form-encoded. Any failure, whether non-JSON output or success
// false, returns an empty string, which callers treat as "no session".
std::string Login(const std::string& base, const std::string& account, const std::string& encodedPassword) {
  const Reply r =
      Post(base, "/portal/apis/login.cgi?act=login", "account=" + account + "&password=" + encodedPassword);
  return r.bJson && r.json["success"].asBool() ? r.json["sid"].asString() : std::string();
}

// Each test gets a fresh simulator started from kFleet, so sessions, registrations and firmware
// versions never carry over from one test to the next.
class NasSimPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.wolPort = 0;
    // Failing here stops the test before any request is made and prints the simulator's own error.
    ASSERT_TRUE(m_sim.Start(options)) << m_sim.error();
  }

  // Writes into the per-test temporary directory in binary mode, so the bytes land exactly as
  // given. Reusing a name overwrites the earlier file. Returns the full path.
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = m_dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // -F builds a multipart form whose field is named "firmware.img"; the '@' tells curl to send the
  // file's contents rather than the path. The session travels in the query string, as it does for
  // every act.
  Reply Upload(const std::string& base, const std::string& sid, const std::string& path) {
    return Curl({"-k", "-F", "firmware.img=@" + path,
                 base + "/portal/apis/settings/fwupload.cgi?act=upload&sid=" + sid});
  }

  // Started in SetUp; the tests also query it directly through Ask() to check the server's state.
  NasSimProcess m_sim;
  TempDir m_dir;
};

// The root page doubles as a liveness probe: a 200 on http, and on https a page naming the server.
TEST_F(NasSimPortal, RootAnswersTheReachabilityProbe) {
  EXPECT_EQ(Status(kWeb + "/"), "200");
  Reply r = Curl({"-k", kTls + "/"});
  EXPECT_EQ(r.nExit, 0);
  EXPECT_NE(r.body.find("<h1>Tls</h1>"), std::string::npos) << r.body;
  // The certificate is self-signed: a checking client refuses it.
  EXPECT_EQ(Curl({kTls + "/"}).nExit, 60);
  // A server that is away does not serve its portal.
  ASSERT_EQ(m_sim.Ask("withdraw 0"), "ok 1");
  EXPECT_EQ(Status(kWeb + "/"), "503");
  EXPECT_FALSE(Post(kWeb, "/portal/apis/login.cgi?act=login", "account=operator&password=op").bJson);
}

TEST_F(NasSimPortal, LoginGivesASessionAndLogoutEndsIt) {
  // A wrong password still gets a JSON answer, but success is false and no sid key is present.
  Reply r = Post(kWeb, "/portal/apis/login.cgi?act=login", "account=admin&password=wrong");
  ASSERT_TRUE(r.bJson) << r.body;
  EXPECT_FALSE(r.json["success"].asBool());
  EXPECT_FALSE(r.json.isMember("sid"));
  // The password travels form-encoded: blank as +, symbols as %XX.
  const std::string sid = Login(kWeb, "admin", "p%40ss+w%2Brd%261");
  // A session id is 32 lowercase hex characters.
  ASSERT_EQ(sid.size(), 32u);
  EXPECT_EQ(sid.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(Login(kWeb, "operator", "op"), "");
  // Tls lists no admin account in the fleet, yet the test expects "admin"/"admin" to log in there.
  EXPECT_EQ(Login(kTls, "admin", "admin").size(), 32u);
  // A blocked client cannot log in, even with the right account.
  EXPECT_EQ(Login(kGuarded, "admin", "admin"), "");

  // The first logout ends the session; repeating it with the same sid fails, so a session cannot
  // be ended twice.
  r = Post(kWeb, "/portal/apis/login.cgi?act=logout&sid=" + sid);
  EXPECT_TRUE(r.json["success"].asBool()) << r.body;
  r = Post(kWeb, "/portal/apis/login.cgi?act=logout&sid=" + sid);
  EXPECT_FALSE(r.json["success"].asBool()) << r.body;
}

TEST_F(NasSimPortal, EveryActWithoutAValidSessionIsRefused) {
  // A session of another server is no session here either.
  const std::string foreign = Login(kTls, "admin", "admin");
  // flag names the key each act uses for its yes/no answer, since the acts do not share one name
  // for it.
  const struct {
    const char* path;
    const char* flag;
  } cases[] = {
      {"/portal/apis/register.cgi?act=sign-in", "login"},
      {"/portal/apis/register.cgi?act=check-reg-id", "success"},  // and no "exist": false is "free"
      {"/portal/apis/register.cgi?act=user-registration", "register"},
      {"/portal/apis/register.cgi?act=get-reg-info", "login"},
      {"/portal/apis/register.cgi?act=update-profile", "update"},
      {"/portal/apis/register.cgi?act=get-lang-info", "fetch"},
      {"/portal/apis/register.cgi?act=get-user-lang", "success"},
      {"/portal/apis/register.cgi?act=forgot-pwd", "success"},
      {"/portal/apis/register.cgi?act=sign-out", "success"},
      {"/portal/apis/settings/fwupload.cgi?act=upload", "success"},
      {"/portal/apis/settings/fwupdate.cgi?act=get", "success"},
      {"/portal/apis/login.cgi?act=whatever", "success"},
  };
  for (const auto& c : cases) {
    // Three ways to be unauthenticated: no sid, a well-formed but unknown sid, and a real sid from
    // another server. 12 acts × 3 sids give 36 requests.
    for (const std::string& sid : {std::string(), std::string("0123456789abcdef0123456789abcdef"), foreign}) {
      SCOPED_TRACE(std::string(c.path) + " sid=" + sid);
      // The body names a registered account, so an act that ignored the session check would have
      // data to succeed with.
      const Reply r = Post(kWeb, std::string(c.path) + "&sid=" + sid, "email=known%40example.com&passwd=x");
      ASSERT_TRUE(r.bJson) << r.body;
      ASSERT_TRUE(r.json.isMember(c.flag));
      EXPECT_FALSE(r.json[c.flag].asBool());
      // No status, progress or address check a client could take for an answer.
      EXPECT_FALSE(r.json.isMember("exist"));
      EXPECT_FALSE(r.json.isMember("status"));
      EXPECT_FALSE(r.json.isMember("progress"));
    }
  }
}

TEST_F(NasSimPortal, RegistrationActs) {
  const std::string sid = Login(kWeb, "admin", "p%40ss+w%2Brd%261");
  ASSERT_FALSE(sid.empty());
  // Wraps one register.cgi act under this test's session. A non-JSON reply is reported but still
  // returned, as a null value whose lookups read as false or empty.
  const auto act = [&](const std::string& name, const std::string& body = "") {
    const Reply r = Post(kWeb, "/portal/apis/register.cgi?act=" + name + "&sid=" + sid, body);
    EXPECT_TRUE(r.bJson) << name << ": " << r.body;
    return r.json;
  };

  // This comes from the fleet's "language" entry for Web.
  EXPECT_EQ(act("get-user-lang")["language"].asString(), "GER");
  const Json::Value lists = act("get-lang-info", "language=GER");
  EXPECT_TRUE(lists["fetch"].asBool());
  // Each list is an array of single-key objects keyed by id as a string: entry 0 holds "1" and
  // entry 2 holds "3".
  ASSERT_GE(lists["country"].size(), 3u);
  EXPECT_TRUE(lists["country"][0].isMember("1"));
  EXPECT_TRUE(lists["country"][2].isMember("3"));
  EXPECT_EQ(lists["used"][0]["1"].asString(), "Home");

  EXPECT_TRUE(act("check-reg-id", "email=known@example.com")["exist"].asBool());
  EXPECT_FALSE(act("check-reg-id", "email=new@example.org")["exist"].asBool());
  // Online-account passwords travel as the MD5 hex of the plain text, unlike the portal login,
  // which sends the plain password form-encoded.
  const std::string md5 = Md5Hex("Secret 1");
  EXPECT_TRUE(act("user-registration",
                  "email=new@example.org&passwd=" + md5 +
                      "&first-name=Ann&last-name=New&country=3&news-subscribe=1&used-id=2")["register"]
                  .asBool());
  EXPECT_TRUE(act("check-reg-id", "email=new@example.org")["exist"].asBool());
  EXPECT_FALSE(act("user-registration",
                   "email=new@example.org&passwd=" + md5 +
                       "&first-name=Ann&last-name=New&country=3&news-subscribe=1&used-id=2")["register"]
                   .asBool())
      << "an e-mail address is taken once";
  // A malformed e-mail address together with an unknown country id of 999 is refused.
  EXPECT_FALSE(act("user-registration",
                   "email=bad&passwd=" + md5 +
                       "&first-name=A&last-name=B&country=999&news-subscribe=1&used-id=2")["register"]
                   .asBool());

  EXPECT_FALSE(act("sign-in", "email=known@example.com&passwd=" + Md5Hex("wrong"))["login"].asBool());
  // The MD5 of "pw" matches the fleet account's password, so the sign-in succeeds; the MD5 of any
  // other text does not.
  EXPECT_TRUE(act("sign-in", "email=known@example.com&passwd=" + Md5Hex("pw"))["login"].asBool());
  const Json::Value info = act("get-reg-info", "email=known@example.com&passwd=" + Md5Hex("pw"));
  EXPECT_TRUE(info["login"].asBool());
  EXPECT_EQ(info["first-name"].asString(), "Kim");
  EXPECT_EQ(info["last-name"].asString(), "Known");
  EXPECT_EQ(info["country"].asInt(), 5);
  EXPECT_TRUE(info["news-subscribe"].asBool());
  // The id is assigned by the simulator; the test only needs it to be positive and stable enough
  // to be echoed back.
  const int userId = info["user-id"].asInt();
  EXPECT_GT(userId, 0);

  // A profile changes only for the account this session signed in to.
  const std::string update = "&country=7&news-subscribe=0&used-id=1";
  // userId + 1 names an account this session did not sign in to, so the update is refused.
  EXPECT_FALSE(act("update-profile", "user-id=" + std::to_string(userId + 1) + update)["update"].asBool());
  EXPECT_TRUE(act("update-profile", "user-id=" + std::to_string(userId) + update)["update"].asBool());
  EXPECT_EQ(act("get-reg-info", "email=known@example.com&passwd=" + Md5Hex("pw"))["country"].asInt(), 7);

  // forgot-pwd succeeds only for an address that has an account.
  EXPECT_TRUE(act("forgot-pwd", "email=known@example.com&language=ENG")["success"].asBool());
  EXPECT_FALSE(act("forgot-pwd", "email=nobody@example.com&language=ENG")["success"].asBool());
  EXPECT_TRUE(act("sign-out")["success"].asBool());
  // After sign-out the portal session is still valid, but the online sign-in is gone, so the
  // profile update is refused again.
  EXPECT_FALSE(act("update-profile", "user-id=" + std::to_string(userId) + update)["update"].asBool());
  EXPECT_FALSE(act("no-such-act")["success"].asBool());
}

TEST_F(NasSimPortal, FirmwareUploadChecksTheImageAndTheUpdateRunsToARestart) {
  const std::string admin = Login(kWeb, "admin", "p%40ss+w%2Brd%261");
  const std::string op = Login(kWeb, "operator", "op");
  ASSERT_FALSE(admin.empty());
  ASSERT_FALSE(op.empty());
  // Expected status codes: a file not starting with the image header gets 4, a header missing a
  // version gets 4, a model other than QX-420 gets 12, and the version already running gets 13.
  const struct {
    const char* content;
    int status;
  } refused[] = {
      {"MZ this is an executable\n", 4},
      {"HYVEX-IMAGE QX-420\n", 4},
      {"HYVEX-IMAGE QX-999 5.0\nbody", 12},
      {"HYVEX-IMAGE QX-420 4.2.1.2150\nbody", 13},
  };
  for (const auto& c : refused) {
    const Reply r = Upload(kWeb, admin, File("bad.img", c.content));
    ASSERT_TRUE(r.bJson) << r.body;
    EXPECT_FALSE(r.json["success"].asBool());
    EXPECT_EQ(r.json["status"].asInt(), c.status) << c.content;
  }
  // A model of '*' is accepted on a QX-420. The 100000-byte payload makes the upload span many
  // writes.
  Reply r = Upload(kWeb, admin,
                   File("good.img", std::string("HYVEX-IMAGE * 4.3.0.2300\n") + std::string(100000, 'x')));
  ASSERT_TRUE(r.json["success"].asBool()) << r.body;
  // Anyone else is told who is updating, and may follow the progress.
  r = Upload(kWeb, op, File("good.img", "HYVEX-IMAGE * 4.4\n"));
  EXPECT_EQ(r.json["status"].asInt(), 10);
  EXPECT_EQ(r.json["account"].asString(), "admin");

  std::vector<std::pair<int, int>> polls;
  for (int i = 0; i < 4; ++i) {
    // Polls alternate between the admin and operator sessions. Progress still climbs 25 per poll,
    // 25 → 50 → 75 → 100, so it counts polls from any session rather than elapsed time; status
    // turns from 2 to 3 at 100.
    r = Post(kWeb, "/portal/apis/settings/fwupdate.cgi?act=get&sid=" + (i % 2 ? op : admin));
    polls.emplace_back(r.json["status"].asInt(), r.json["progress"].asInt());
  }
  EXPECT_EQ(polls, (std::vector<std::pair<int, int>>{{2, 25}, {2, 50}, {2, 75}, {3, 100}}));

  // The server restarts into the new version; the sessions of before are gone.
  for (int i = 0; i < 100 && m_sim.Ask("get 0 runtime.power") != "ok \"up\""; ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(m_sim.Ask("get 0 firmware"), "ok \"4.3.0.2300\"");
  r = Post(kWeb, "/portal/apis/settings/fwupdate.cgi?act=get&sid=" + admin);
  // A session from before the restart gets no progress field back.
  EXPECT_FALSE(r.json.isMember("progress")) << r.body;
}

// Tls has failFirmwareUpdate set: the first poll shows progress 25, the second status 8 with no
// progress, and the firmware stays "1.0".
TEST_F(NasSimPortal, AFailingUpdateReportsStatus8) {
  const std::string sid = Login(kTls, "admin", "admin");
  ASSERT_FALSE(sid.empty());
  Reply r = Upload(kTls, sid, File("fw.img", "HYVEX-IMAGE QX-210 1.1\n"));
  ASSERT_TRUE(r.json["success"].asBool()) << r.body;
  r = Post(kTls, "/portal/apis/settings/fwupdate.cgi?act=get&sid=" + sid);
  EXPECT_EQ(r.json["progress"].asInt(), 25);
  r = Post(kTls, "/portal/apis/settings/fwupdate.cgi?act=get&sid=" + sid);
  EXPECT_EQ(r.json["status"].asInt(), 8);
  EXPECT_FALSE(r.json.isMember("progress"));
  EXPECT_EQ(m_sim.Ask("get 1 firmware"), "ok \"1.0\"");
}

TEST_F(NasSimPortal, JunkConnectionsDoNotHurtIt) {
  // The fixed seed makes the random junk the same on every run. 40 connections give 10 of each of
  // the 4 kinds.
  std::mt19937 rng(7);
  for (int i = 0; i < 40; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(8080);
    inet_pton(AF_INET, "127.0.0.2", &sa.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    std::string junk;
    switch (i % 4) {
      case 0:
        for (int k = 0; k < 3000; ++k) junk += char(rng());
        break;
      case 1:
        // The declared length is far more than the 3 bytes sent before the socket closes.
        junk = "POST /portal/apis/login.cgi?act=login HTTP/1.1\r\nContent-Length: 99999999\r\n\r\nabc";
        break;
      case 2:
        junk = "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n";
        break;
      default:
        // The multipart body is never closed by a final boundary, and it is shorter than the
        // declared 20 bytes.
        junk =
            "POST /portal/apis/settings/fwupload.cgi?act=upload HTTP/1.1\r\nContent-Type: "
            "multipart/form-data; "
            "boundary=zz\r\nContent-Length: 20\r\n\r\n--zz\r\nbroken";
    }
    // MSG_NOSIGNAL keeps a connection the server has already dropped from raising SIGPIPE in the
    // test process. The result is ignored because either outcome is acceptable.
    [[maybe_unused]] ssize_t n = ::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
  EXPECT_EQ(Status(kWeb + "/"), "200");
  EXPECT_EQ(Status(kWeb + "/no/such/page"), "404");
  // A body of pure separators still gets a JSON refusal rather than no answer.
  const Reply r = Post(kWeb, "/portal/apis/login.cgi?act=login", "%%%&&&===");
  EXPECT_TRUE(r.bJson);
  EXPECT_FALSE(r.json["success"].asBool());
  EXPECT_TRUE(m_sim.process().Running());
}

// The console's own portal client against the simulator: the calls its dialogs make.
TEST_F(NasSimPortal, TheConsolesPortalClientWorksWithIt) {
  // The pin store is shared by every client built below, so what one records, the next one checks
  // against.
  quorvix::CMemoryPinStore pins;
  quorvix::CCtrlCgi cgi("02:51:56:30:00:01", &pins);
  // The client takes the plain password and encodes it itself; 1 means logged in.
  ASSERT_EQ(cgi.Login(u"http://127.0.0.2:8080", u"admin", u"p@ss w+rd&1"), 1);
  EXPECT_EQ(cgi.GetUserLang(), u"GER");
  std::vector<std::u16string> countries, uses;
  EXPECT_EQ(cgi.GetLangInfo(countries, uses, u"GER"), 1);
  EXPECT_GE(countries.size(), 3u);
  EXPECT_EQ(uses.front(), u"Home");
  // CheckRegId returns 0 for a taken address and 1 for a free one.
  EXPECT_EQ(cgi.CheckRegId(u"known@example.com"), 0);
  EXPECT_EQ(cgi.CheckRegId(u"free@example.com"), 1);
  // A session that ended: the portal refuses, and the client must not read that as "free".
  quorvix::CCtrlCgi ended("02:51:56:30:00:01", &pins);
  ASSERT_EQ(ended.Login(u"http://127.0.0.2:8080", u"operator", u"op"), 1);
  ASSERT_EQ(ended.Logout(), 1);
  // A refusal because the session ended also yields 0, yet GetLastFailure stays kNone, which
  // separates it from no answer at all.
  EXPECT_EQ(ended.CheckRegId(u"free@example.com"), 0);
  EXPECT_EQ(ended.GetLastFailure(), quorvix::CgiFailure::kNone) << "an answer came";
  quorvix::T_REG_INFO info;
  info.strEmail = u"known@example.com";
  info.strPassword = u"pw";
  ASSERT_EQ(cgi.GetRegInfo(info), 1);
  EXPECT_EQ(info.strFirstName, u"Kim");
  info.nCountry = 2;
  info.nUse = 1;
  EXPECT_EQ(cgi.UpdateProfile(info), 1);

  std::u16string account;
  const std::string image = File("update.img", "HYVEX-IMAGE QX-420 4.3.0.2300\npayload");
  // The path is widened byte by byte, which holds for ASCII paths. The expected 0 return is what
  // the client reports for an accepted upload here.
  EXPECT_EQ(cgi.FwUpload(std::u16string(image.begin(), image.end()), account), 0);
  int status = 0, progress = 0;
  // Polls at most 10 times, stopping on a negative value or on reaching 100.
  for (int i = 0; i < 10 && progress >= 0 && progress < 100; ++i) progress = cgi.FwUpdateGet(status);
  EXPECT_EQ(progress, 100);
  EXPECT_EQ(cgi.Logout(), 0) << "the server restarts into the new firmware; the session ends with it";

  quorvix::CCtrlCgi tls("02:51:56:30:00:02", &pins);
  EXPECT_EQ(tls.Login(u"https://127.0.0.3:8443", u"admin", u"admin"), 1);
  // The first https login to this host id records the portal's key in the store.
  EXPECT_EQ(tls.GetLastPinCheck(), quorvix::PinCheck::kRecorded);
  EXPECT_EQ(tls.Logout(), 1);
}

// Consoles pin each https portal's key: with a key directory a restarted simulator shows the same
// key, without one a new key, which the console refuses.
TEST(NasSimPortalKeys, AKeyDirectoryKeepsTheKeyThatConsolesPin) {
  TempDir dir;
  quorvix::CMemoryPinStore pins;
  // Each call starts its own simulator and stops it when the lambda returns, so the next call sees
  // a restart, while pins persists across all three.
  const auto login = [&](const std::vector<std::string>& args) {
    NasSimProcess sim;
    T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.wolPort = 0;
    options.vecArgs = args;
    EXPECT_TRUE(sim.Start(options)) << sim.error();
    quorvix::CCtrlCgi cgi("02:51:56:30:00:02", &pins);
    const int ok = cgi.Login(u"https://127.0.0.3:8443", u"admin", u"admin");
    return std::pair{ok, cgi.GetLastFailure()};
  };
  const std::vector<std::string> keep = {"--key-dir", dir / "keys"};
  // The first start records the key and the second reloads it from the key directory. The third,
  // without --key-dir, shows a new key, so the login fails with kKeyChanged.
  EXPECT_EQ(login(keep), std::pair(1, quorvix::CgiFailure::kNone));
  EXPECT_EQ(login(keep), std::pair(1, quorvix::CgiFailure::kNone));
  EXPECT_EQ(login({}), std::pair(0, quorvix::CgiFailure::kKeyChanged));
}

}  // namespace
