// SPDX-License-Identifier: GPL-3.0-or-later
// vantorix-cli end to end, in the lab: the program as a user runs it, the service it starts on
// its own, and a simulated fleet. Exit codes, tables and the JSON parsed back.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/childprocess.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/tempdir.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;

constexpr int kWolPort = 9012;

const char kFleet[] = R"({"servers": [
  {"hostId": "02:51:56:30:00:01", "name": "Alpha", "model": "QX-420", "firmware": "4.2.1.2150",
   "disks": [{"slot": 0, "model": "WD40EFRX", "sizeMB": 3815447, "healthy": true}]},
  {"hostId": "02:51:56:30:00:02", "name": "Bravo", "sleepSupport": false, "behaviour": {"refuseChanges": true}},
  {"hostId": "02:51:56:30:00:03", "name": "Charlie", "initialized": false, "behaviour": {"initStepMs": 100},
   "disks": [{"slot": 0, "model": "D1", "sizeMB": 10240}, {"slot": 1, "model": "D2", "sizeMB": 10240},
             {"slot": 2, "model": "D3", "sizeMB": 10240}]},
  {"hostId": "02:51:56:30:00:04", "name": "Delta", "behaviour": {"blockedClients": ["127.0.0.1"]}},
  {"hostId": "02:51:56:30:00:05", "name": "Echo", "https": true,
   "interfaces": [{"name": "LAN1"}, {"name": "LAN2"}, {"name": "LAN3"}, {"name": "LAN4"}]}
]})";

std::string Bin(const std::string& name) {
  return std::string(std::getenv("QUORVIX_BIN_DIR")) + "/" + name;
}

Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors << "\n" << text;
  return v;
}

class CliLabTest : public testing::Test {
 protected:
  CliLabTest()
      : m_runtime("QUORVIX_RUNTIME_DIR", m_dir / "run"),
        m_interfaces("QUORVIX_INTERFACES", "lo"),
        m_service("QUORVIX_BEACONRY", Bin("beaconry")),
        m_wol("QUORVIX_WOL_PORT", std::to_string(kWolPort)),
        m_config("XDG_CONFIG_HOME", m_dir / "config"),
        // Every program's trace in a file of the test's own, to read when a test fails. Note for
        // the thread sanitizer: the trace's lock also orders the service's start-up before its
        // task thread; without a sink the sanitizer flags CNasMonitor::m_nPort, which the service
        // writes after consoles can already connect and scan (a fault of the service, reported).
        m_trace("QUORVIX_TRACE", m_dir / "trace.log") {}

  void SetUp() override {
    StartFleet();
    // A service of the test's own, so that it can be stopped by its pid; the program's start
    // of a service that already runs ends at once. ScanStartsTheService lets it start one.
    test::T_SPAWN_OPTIONS spawn;
    spawn.argv = {Bin("beaconry")};
    spawn.bCaptureStdout = false;
    ASSERT_TRUE(m_beaconry.Start(spawn)) << m_beaconry.error();
  }

  void TearDown() override {
    const int status = m_beaconry.Stop(30s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "beaconry ended with status " << status;
  }

  test::T_RUN_RESULT Cli(std::vector<std::string> args, std::string_view input = {},
                         std::chrono::milliseconds timeout = 90s) {
    args.insert(args.begin(), Bin("vantorix-cli"));
    return test::RunProgram(args, timeout, input);
  }

  test::TempDir m_dir;
  test::ScopedEnv m_runtime, m_interfaces, m_service, m_wol, m_config, m_trace;
  std::unique_ptr<test::NasSimProcess> m_sim;
  test::ChildProcess m_beaconry;

  // The fleet, afresh (a restarted simulator shows new https keys).
  void StartFleet() {
    m_sim.reset();
    m_sim = std::make_unique<test::NasSimProcess>();
    test::T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.wolPort = kWolPort;
    ASSERT_TRUE(m_sim->Start(options)) << m_sim->error();
  }
};

// The program starts the service when none runs, as the desktop console does; the service
// ends by itself once the program has said goodbye.
TEST_F(CliLabTest, ScanStartsTheServiceWhenNoneRuns) {
  test::ScopedEnv own("QUORVIX_RUNTIME_DIR", m_dir / "own");
  const auto r = Cli({"scan"});
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  EXPECT_NE(r.strOut.find("Alpha"), std::string::npos) << r.strOut;
  const std::string socket = m_dir / "own/BeaconryWrite";
  ASSERT_TRUE(std::filesystem::exists(socket)) << "the service it started is still there";
  bool gone = false;
  for (int i = 0; i < 400 && !gone; ++i) {
    gone = !std::filesystem::exists(socket);
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone) << "the service did not end within 40 s of the last goodbye";
}

// A scan needs about 1.5 s; cut short, what was found is listed but the exit code says so.
TEST_F(CliLabTest, UnfinishedScanExitsWithTheTimeOutCode) {
  const auto r = Cli({"scan", "--timeout", "0.5"});
  EXPECT_EQ(r.nExitCode, 4) << r.strErr;
  EXPECT_NE(r.strErr.find("did not finish"), std::string::npos) << r.strErr;
}

TEST_F(CliLabTest, ScanShowsTheFleetAsATableAndAsJson) {
  auto r = Cli({"scan"});
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  std::istringstream lines(r.strOut);
  std::string header, first;
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_EQ(header.substr(0, 5), "NAME ");
  EXPECT_NE(first.find("Alpha"), std::string::npos) << r.strOut;
  EXPECT_NE(r.strOut.find("Uninitialized"), std::string::npos) << r.strOut;
  EXPECT_NE(r.strOut.find("https://127.0.0.6:443/"), std::string::npos) << r.strOut;

  r = Cli({"--json", "scan"});
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  const Json::Value list = ParseJson(r.strOut);
  ASSERT_TRUE(list.isArray());
  ASSERT_EQ(list.size(), 5u);
  const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]["name"].asString(), names[i]);
  EXPECT_EQ(list[0]["hostId"].asString(), "02:51:56:30:00:01");
  EXPECT_EQ(list[0]["status"].asString(), "ready");
  EXPECT_EQ(list[0]["portalUrl"].asString(), "http://127.0.0.2:8080/");
  EXPECT_EQ(list[0]["disks"][0]["sizeMB"].asUInt(), 3815447u);
  EXPECT_EQ(list[2]["status"].asString(), "uninitialized");
  EXPECT_TRUE(list[4]["https"].asBool());
}

TEST_F(CliLabTest, InfoNamesAServerAnyWay) {
  for (const char* host : {"Alpha", "alpha", "02:51:56:30:00:01", "02-51-56-30-00-01", "127.0.0.2"}) {
    auto r = Cli({"--json", "info", host});
    ASSERT_EQ(r.nExitCode, 0) << host << ": " << r.strErr;
    const Json::Value v = ParseJson(r.strOut);
    EXPECT_EQ(v["hostId"].asString(), "02:51:56:30:00:01") << host;
    EXPECT_EQ(v["interfaces"][0]["displayName"].asString(), "LAN 1");
  }
  auto r = Cli({"info", "Alpha"});
  ASSERT_EQ(r.nExitCode, 0);
  EXPECT_NE(r.strOut.find("Interfaces"), std::string::npos);
  EXPECT_NE(r.strOut.find("WD40EFRX"), std::string::npos);

  r = Cli({"info", "Nobody"});
  EXPECT_EQ(r.nExitCode, 6);
  EXPECT_NE(r.strErr.find("no server 'Nobody'"), std::string::npos) << r.strErr;
}

TEST_F(CliLabTest, LoginExitCodes) {
  const struct {
    const char* host;
    const char* password;
    int code;
    const char* result;
  } cases[] = {
      {"Alpha", "admin\n", 0, "accepted"},
      {"Alpha", "wrong\n", 1, "rejected"},
      {"Delta", "admin\n", 3, "blocked"},
  };
  for (const auto& c : cases) {
    auto r = Cli({"--json", "login", c.host, "-u", "admin", "--password-stdin"}, c.password);
    EXPECT_EQ(r.nExitCode, c.code) << c.host << ": " << r.strErr;
    EXPECT_EQ(ParseJson(r.strOut)["result"].asString(), c.result);
  }
  auto r = Cli({"login", "Alpha", "--password-stdin"}, "");
  EXPECT_EQ(r.nExitCode, 2) << "no password";
}

// The server stops answering after the scan, before the login check: no answer in 10 s.
TEST_F(CliLabTest, LoginWithoutAnswerEndsAfterTenSeconds) {
  test::ChildProcess cli;
  test::T_SPAWN_OPTIONS spawn;
  spawn.argv = {Bin("vantorix-cli"), "login", "Alpha", "--password-stdin"};
  spawn.bCaptureStderr = true;
  ASSERT_TRUE(cli.Start(spawn)) << cli.error();
  // Connecting takes a second, the scan about 1.5 more; the password is read after it. The
  // margin is for the sanitizer builds.
  std::this_thread::sleep_for(8s);
  ASSERT_EQ(m_sim->Ask("silent 0 on"), "ok");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(cli.Write("admin\n"));
  cli.CloseStdin();
  const auto status = cli.Wait(30s);
  ASSERT_TRUE(status);
  EXPECT_EQ(WEXITSTATUS(*status), 4);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
}

TEST_F(CliLabTest, SetIsTakenOrRefused) {
  auto r = Cli({"set", "Alpha", "name=Zulu", "dns1=10.0.0.53", "ntp=pool.ntp.org", "timezone=taipei",
                "password", "--password-stdin"},
               "admin\nnew secret\n");
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  r = Cli({"--json", "info", "02:51:56:30:00:01"});
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  const Json::Value v = ParseJson(r.strOut);
  EXPECT_EQ(v["name"].asString(), "Zulu");
  EXPECT_EQ(v["dns"][0].asString(), "10.0.0.53");
  EXPECT_EQ(v["timeZone"].asString(), "Taipei");
  EXPECT_EQ(v["ntpServer"].asString(), "pool.ntp.org");
  r = Cli({"login", "Zulu", "--password-stdin"}, "new secret\n");
  EXPECT_EQ(r.nExitCode, 0) << "the new password works: " << r.strErr;

  r = Cli({"--json", "set", "Bravo", "name=Yankee", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 1) << r.strErr;
  EXPECT_EQ(ParseJson(r.strOut)["result"].asString(), "refused");

  r = Cli({"set", "Charlie", "name=New", "--password-stdin"}, "tepok\n");
  EXPECT_EQ(r.nExitCode, 1) << "an uninitialised server is set up by the initialisation";
}

// The keys of the date and time and network pages, staged as the pages stage them.
TEST_F(CliLabTest, SetNetworkAndClock) {
  auto r = Cli({"set", "Echo", "lagg=1", "if.lan3.addr=192.168.5.9", "if.lan3.mask=255.255.255.0",
                "if.lan3.gateway=192.168.5.1", "dns2=10.0.0.54", "time-format=12", "date-format=DD.MM.YYYY",
                "ntp=europe.pool.ntp.org", "ntp-frequency=monthly", "--password-stdin"},
               "admin\n");
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  EXPECT_EQ(m_sim->Ask("get 4 linkAggregation"), "ok 1");
  EXPECT_EQ(m_sim->Ask("get 4 timeFormat"), "ok 0");
  EXPECT_EQ(m_sim->Ask("get 4 dateFormat"), "ok 8");
  EXPECT_EQ(m_sim->Ask("get 4 ntpInterval"), "ok 2");
  EXPECT_EQ(m_sim->Ask("get 4 gatewayInterface"), "ok \"LAGG1\"");
  r = Cli({"--json", "info", "Echo"});
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  Json::Value v = ParseJson(r.strOut);
  bool lan3 = false, bond = false;
  for (const Json::Value& netif : v["interfaces"]) {
    lan3 |=
        netif["displayName"].asString() == "LAN 3" && netif["configuredAddress"].asString() == "192.168.5.9";
    bond |= netif["displayName"].asString() == "LAN 1 + LAN 2";
  }
  EXPECT_TRUE(lan3) << r.strOut;
  EXPECT_TRUE(bond) << r.strOut;

  // Manual time: the server's clock runs on from the value set.
  r = Cli({"set", "Echo", "time=2013-03-07T09:05:04", "--password-stdin"}, "admin\n");
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  r = Cli({"--json", "info", "Echo"});
  v = ParseJson(r.strOut);
  EXPECT_EQ(v["dateTime"].asString().substr(0, 10), "2013030709") << r.strOut;

  // What the server's interfaces cannot take is refused before anything is sent.
  const std::vector<std::vector<std::string>> refused = {
      {"set", "Echo", "if.LAN2.addr=192.168.1.10", "if.LAN2.mask=255.255.255.0",
       "if.LAN2.gateway=192.168.2.1"},
      {"set", "Echo", "if.LAN9.dhcp=yes"},
      {"set", "Echo", "if.LAN4.bonding=xor"},
      {"set", "Alpha", "lagg=2"},
  };
  for (const auto& args : refused) {
    r = Cli(args, "admin\n");
    EXPECT_EQ(r.nExitCode, 2) << args[2] << ": " << r.strErr;
  }
}

TEST_F(CliLabTest, InitReportsEachStepAndEndsInitialised) {
  // What cannot be built is refused before anything is sent.
  const struct {
    std::vector<std::string> args;
    int code;
  } refusals[] = {
      {{"init", "Charlie", "--password-stdin"}, 2},                                         // no setup chosen
      {{"init", "Charlie", "--one-click", "--raid", "raid5", "--password-stdin"}, 2},       // both
      {{"init", "Charlie", "--raid", "raid1", "--disks", "1,2,3", "--password-stdin"}, 2},  // 3 disks
      {{"init", "Charlie", "--raid", "raid6", "--disks", "1,2,3", "--password-stdin"}, 1},  // not offered
      {{"init", "Charlie", "--raid", "raid0", "--disks", "1,4", "--password-stdin"}, 2},    // no disk 4
      {{"init", "Alpha", "--one-click", "--password-stdin"}, 1},                            // initialised
  };
  for (const auto& c : refusals) {
    auto r = Cli(c.args, "n3w pass\n");
    EXPECT_EQ(r.nExitCode, c.code) << c.args[2] << ": " << r.strErr;
  }

  // A custom setup: each step as the server reports it, then the server under its new name.
  auto r = Cli({"init", "Charlie", "--raid", "raid5", "--disks", "1,2,3", "--name", "Fresh",
                "timezone=taipei", "--password-stdin"},
               "n3w pass\n");
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  EXPECT_NE(r.strOut.find("Charlie: started\n"), std::string::npos) << r.strOut;
  EXPECT_NE(r.strOut.find("Charlie: step 1 done: volume\n"), std::string::npos) << r.strOut;
  EXPECT_NE(r.strOut.find("Charlie: step 4 done: date and time\n"), std::string::npos) << r.strOut;
  EXPECT_NE(r.strOut.find("Fresh is initialized.\n"), std::string::npos) << r.strOut;
  EXPECT_EQ(m_sim->Ask("get 2 volume"), R"(ok {"disks":[0,1,2],"raidLevel":5})");
  r = Cli({"login", "Fresh", "--password-stdin"}, "n3w pass\n");
  EXPECT_EQ(r.nExitCode, 0) << "the new password works: " << r.strErr;

  // Back to the factory, and a 1-click setup that fails at the volume.
  ASSERT_EQ(m_sim->Ask("set 2 initialized false"), "ok");
  ASSERT_EQ(m_sim->Ask("set 2 admin.password \"tepok\""), "ok");
  ASSERT_EQ(m_sim->Ask("set 2 behaviour.failInitAtStep \"volume\""), "ok");
  r = Cli({"--json", "init", "Fresh", "--one-click", "--password-stdin"}, "n3w pass\n");
  EXPECT_EQ(r.nExitCode, 1) << r.strErr;
  const Json::Value v = ParseJson(r.strOut);
  EXPECT_EQ(v["result"].asString(), "failed");
  EXPECT_EQ(v["failedStep"].asInt(), 1);
}

TEST_F(CliLabTest, BadCommandLinesNeverReachTheService) {
  const std::vector<std::vector<std::string>> cases = {
      {"frobnicate"},
      {"scan", "--timeout", "x"},
      {"info"},
      {"power", "Alpha", "explode"},
      {"wol", "not-a-mac"},
      {"set", "Alpha", "colour=red"},
      {"set", "Alpha", "name=bad name"},
      {"set", "Alpha", "dns1=10.0.0.255"},
      {"set", "Alpha", "password=inline"},
      {"set", "Alpha", "timezone=Atlantis"},
      {"set", "Alpha", "name=A", "name=B"},
      {"set", "Alpha", "lagg=5"},
      {"set", "Alpha", "time=yesterday"},
      {"set", "Alpha", "time=now", "ntp=pool.ntp.org"},
      {"set", "Alpha", "ntp-frequency=hourly"},
      {"set", "Alpha", "if.LAN1.speed=10"},
      {"set", "Alpha", "if.LAN1.addr=10.1"},
      {"set", "Alpha", "if.LAGG1.bonding=fastest"},
      {"set", "Alpha", "time-format=13"},
  };
  for (const auto& args : cases) {
    const auto start = std::chrono::steady_clock::now();
    auto r = Cli(args);
    EXPECT_EQ(r.nExitCode, 2) << args[0] << ": " << r.strErr;
    EXPECT_EQ(std::count(r.strErr.begin(), r.strErr.end(), '\n') >= 1, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "refused before connecting";
  }
  auto r = Cli({"set", "--help"});
  EXPECT_EQ(r.nExitCode, 0);
  EXPECT_NE(r.strOut.find("Exit codes"), std::string::npos);
}

TEST_F(CliLabTest, PowerAndWakeOnLan) {
  auto r = Cli({"power", "Bravo", "sleep", "--yes", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 1) << "Bravo cannot sleep: " << r.strErr;
  r = Cli({"power", "Alpha", "shutdown", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 2) << "not confirmed without a terminal: " << r.strErr;
  r = Cli({"--json", "power", "Alpha", "shutdown", "--yes", "--password-stdin"}, "admin\n");
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  EXPECT_TRUE(ParseJson(r.strOut)["sent"].asBool());
  bool off = false;
  for (int i = 0; i < 100 && !off; ++i) {
    const auto lines = m_sim->Command("list");
    off = !lines.empty() && lines[0].find(" off ") != std::string::npos;
    if (!off) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(off) << "Alpha did not shut down";

  r = Cli({"wol", "02:51:56:30:00:01"});
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    const auto lines = m_sim->Command("list");
    up = !lines.empty() && lines[0].find(" up ") != std::string::npos;
    if (!up) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(up) << "Alpha did not wake up";
}

TEST_F(CliLabTest, FirmwareOutcomes) {
  const auto image = [&](const std::string& name, const std::string& content) {
    std::ofstream(m_dir / name) << content;
    return m_dir / name;
  };
  const struct {
    std::string file;
    int code;
    const char* upload;
  } cases[] = {
      {image("garbage.img", "not an image"), 1, "not compatible"},
      {image("same.img", "HYVEX-IMAGE * 4.2.1.2150\n"), 1, "same version"},
      {image("new.img", "HYVEX-IMAGE * 4.3.0.1\nbody"), 0, "uploaded"},
  };
  for (const auto& c : cases) {
    auto r = Cli({"--json", "firmware", "Alpha", c.file, "--yes", "--password-stdin"}, "admin\n");
    EXPECT_EQ(r.nExitCode, c.code) << c.file << ": " << r.strErr;
    const Json::Value v = ParseJson(r.strOut);
    EXPECT_EQ(v["upload"].asString(), c.upload) << c.file;
    if (c.code == 0) {
      EXPECT_EQ(v["update"].asString(), "finished");
    }
  }
  auto r = Cli({"firmware", "Alpha", m_dir / "missing.img", "--yes"});
  EXPECT_EQ(r.nExitCode, 2) << r.strErr;
  r = Cli({"firmware", "Alpha", m_dir / "new.img", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 2) << "not confirmed without a terminal: " << r.strErr;
}

TEST_F(CliLabTest, AccountRoundTrip) {
  auto r = Cli({"account", "Alpha", "check", "new@example.com", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 0) << r.strErr;
  r = Cli({"account", "Alpha", "register", "new@example.com", "--first-name", "Ada", "--last-name",
           "Lovelace", "--country", "2", "--use", "1", "--no-news", "--password-stdin"},
          "admin\npw123456\n");
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  r = Cli({"account", "Alpha", "check", "new@example.com", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 1) << "taken now";
  r = Cli({"--json", "account", "Alpha", "show", "new@example.com", "--password-stdin"}, "admin\npw123456\n");
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  const Json::Value v = ParseJson(r.strOut);
  EXPECT_EQ(v["firstName"].asString(), "Ada");
  EXPECT_EQ(v["country"].asInt(), 2);
  EXPECT_FALSE(v["newsSubscribe"].asBool());
  r = Cli({"account", "Alpha", "signin", "new@example.com", "--password-stdin"}, "admin\nwrong\n");
  EXPECT_EQ(r.nExitCode, 1);
  r = Cli({"account", "Alpha", "register", "not-an-address", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 2);
  // The reset instructions go to an account's address only.
  r = Cli({"account", "Alpha", "reset", "new@example.com", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 0) << r.strErr;
  r = Cli({"account", "Alpha", "reset", "nobody@example.com", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 1) << r.strErr;
}

// Echo's portal speaks https with a self-signed certificate: its key is remembered at the first
// contact; a new key (the simulator makes one at every start) is refused until forgotten.
TEST_F(CliLabTest, AChangedHttpsKeyIsRefusedUntilForgotten) {
  auto r = Cli({"account", "Echo", "lists", "--password-stdin"}, "admin\n");
  ASSERT_EQ(r.nExitCode, 0) << r.strErr;
  StartFleet();
  r = Cli({"account", "Echo", "lists", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 8) << r.strErr;
  EXPECT_NE(r.strErr.find("--forget-pin"), std::string::npos) << r.strErr;
  r = Cli({"account", "Echo", "lists", "--forget-pin", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 0) << r.strErr;
  r = Cli({"account", "Echo", "lists", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 0) << "the new key is remembered: " << r.strErr;
}

// A key that cannot be recorded (the settings path is a directory) is not dropped silently: the
// command works, and standard error says once that the key is checked for this run only.
TEST_F(CliLabTest, AnHttpsKeyThatCannotBeRecordedIsToldOnce) {
  const std::string settings = m_dir / "settings-is-a-directory";
  std::filesystem::create_directories(settings);
  test::ScopedEnv env("QUORVIX_SETTINGS", settings);
  const auto r = Cli({"account", "Echo", "lists", "--password-stdin"}, "admin\n");
  EXPECT_EQ(r.nExitCode, 0) << r.strErr;
  const std::string warning = "could not be recorded in " + settings;
  const auto first = r.strErr.find(warning);
  EXPECT_NE(first, std::string::npos) << r.strErr;
  EXPECT_EQ(r.strErr.find(warning, first + 1), std::string::npos) << r.strErr;
  EXPECT_NE(r.strErr.find("02:51:56:30:00:05"), std::string::npos) << r.strErr;
}

TEST_F(CliLabTest, NoServiceIsExitCodeFive) {
  test::ScopedEnv nothing("QUORVIX_BEACONRY", m_dir / "no-service-here");
  test::ScopedEnv elsewhere("QUORVIX_RUNTIME_DIR", m_dir / "empty");
  const auto r = Cli({"scan"});
  EXPECT_EQ(r.nExitCode, 5);
  // Said once, with the reason: the service program that could not be started.
  const auto at = r.strErr.find("cannot reach the discovery service");
  ASSERT_NE(at, std::string::npos) << r.strErr;
  EXPECT_EQ(r.strErr.find("cannot reach the discovery service", at + 1), std::string::npos) << r.strErr;
  EXPECT_NE(r.strErr.find("no-service-here cannot be started"), std::string::npos) << r.strErr;
}

}  // namespace
}  // namespace quorvix
