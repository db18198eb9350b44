// SPDX-License-Identifier: GPL-3.0-or-later
// beaconry end to end against the real peer: nas-sim plays a small fleet on the lab's loopback,
// the test's own console and a second console process watch what the service reports. Where
// service_test.cpp scripts every answer of a fake peer, these tests check that the service and
// the simulator understand each other: portals, login checks, changes, initialisation, power
// actions and Wake-on-LAN as the simulator carries them out.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "ipc/records.h"
#include "protocol/nasinfo.h"
#include "protocol/scramble.h"
#include "tests/integration/service/servicefixture.h"
#include "tests/support/nassample.h"
#include "tests/support/nassimprocess.h"

namespace quorvix::test {
namespace {

using ipc::kFeedbackInit;
using ipc::kFeedbackLogin;
using ipc::kFeedbackNas;
using ipc::kFeedbackScanFinished;
using ipc::kNasAdded;
using ipc::kNasRemoved;
using ipc::kNasStatusUpdated;
using ipc::kNasUpdated;
using ipc::kNasUpdateFail;

constexpr auto kLong = 10s;

// Office: a port without link, a blocked client address. Secure: https with a self-signed
// certificate, refuses every change. Fresh and Flawed: not initialised (factory account
// admin / tepok); Flawed fails at the date-and-time step.
constexpr char kFleet[] = R"({
  "servers": [
    {"hostId": "02:51:56:30:00:01", "name": "Office", "portalPort": 8080,
     "interfaces": [{"name": "LAN1", "link": true}, {"name": "LAN2", "link": false}],
     "admin": {"user": "admin", "password": "secret"},
     "behaviour": {"blockedClients": ["127.0.0.9"], "bootMs": 300}},
    {"hostId": "02:51:56:30:00:02", "name": "Secure", "https": true, "portalPort": 8443,
     "admin": {"user": "admin", "password": "secret"},
     "behaviour": {"refuseChanges": true}},
    {"hostId": "02:51:56:30:00:03", "name": "Fresh", "initialized": false, "portalPort": 8081,
     "behaviour": {"initStepMs": 50}},
    {"hostId": "02:51:56:30:00:04", "name": "Flawed", "initialized": false, "portalPort": 8082,
     "behaviour": {"initStepMs": 50, "failInitAtStep": "datetime"}}
  ]
})";
constexpr char kOffice[] = "02:51:56:30:00:01";
constexpr char kSecure[] = "02:51:56:30:00:02";
constexpr char kFresh[] = "02:51:56:30:00:03";
constexpr char kFlawed[] = "02:51:56:30:00:04";
constexpr const char* kHosts[] = {kOffice, kSecure, kFresh, kFlawed};

// One record as a child testconsole printed it: "event <ms> <kind> <code> <host id>".
struct T_PRINTED {
  std::uint32_t dwKind = 0;
  std::uint32_t dwCode = 0;
  std::string strHostId;
};

class NasSimServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.wolPort = WolPort();
    ASSERT_TRUE(m_sim.Start(options)) << m_sim.error();
    StartService();
    ConnectConsole();
    m_other = StartConsoleProcess({"stdin"}, "QUORVIX other");
    ASSERT_TRUE(m_other->WaitForLine(LineStartsWith("connected"), kLong));
    ASSERT_TRUE(WaitRegistered(m_other->pid()));

    // Every server answers the scan.
    ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
    for (const char* host : kHosts) {
      auto added = m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasAdded, host), kLong);
      ASSERT_TRUE(added) << host;
      m_servers[host] = added->Info();
    }
    ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), kLong));
  }

  // A request as a console builds one: the server's record as announced, with the request's
  // fields set.
  T_NAS_INFO Request(const std::string& host, std::uint32_t dwMask, const char* pszPassword,
                     const char* pszClientIp = "127.0.0.1") {
    T_NAS_INFO r = m_servers[host];
    r.byCommand = kNasCmdRequest;
    r.dwUpdateMask = dwMask;
    r.nResult = 0;
    r.byPowerAction = -1;
    CopyTextField(r.szUser, "admin");
    CopyTextField(r.szPassword, pszPassword);
    CopyTextField(r.szClientIp, pszClientIp);
    return r;
  }

  // Every record the other console printed so far.
  const std::vector<T_PRINTED>& OtherRecords() {
    for (const std::string& line : DrainConsole(*m_other)) {
      std::istringstream in(line);
      std::string word, ms;
      T_PRINTED p;
      if (in >> word >> ms >> p.dwKind >> p.dwCode >> p.strHostId && word == "event") m_printed.push_back(p);
    }
    return m_printed;
  }
  std::size_t OtherCount(std::uint32_t dwKind, std::int64_t code = -1, const std::string& host = "") {
    std::size_t n = 0;
    for (const T_PRINTED& p : OtherRecords())
      n += p.dwKind == dwKind && (code < 0 || p.dwCode == code) && (host.empty() || p.strHostId == host);
    return n;
  }

  // The index of the first record at or after `from` that matches, waiting for it.
  std::optional<std::size_t> IndexOf(const std::function<bool(const FeedbackEvent&)>& match,
                                     std::size_t from) {
    std::size_t index = 0;
    if (!m_console.WaitFor(match, kLong, from, &index)) return std::nullopt;
    return index;
  }

  NasSimProcess m_sim;
  std::unique_ptr<ChildProcess> m_other;
  std::map<std::string, T_NAS_INFO> m_servers;
  std::vector<T_PRINTED> m_printed;
};

TEST_F(NasSimServiceTest, ScanAddsEveryServerThenReportsItsPortals) {
  // 2: the portal answered (over https too, with its self-signed certificate); 3: no link.
  const std::map<std::string, std::vector<std::uint32_t>> expected = {
      {kOffice, {ipc::kWebAnswered, ipc::kWebNoLink}},
      {kSecure, {ipc::kWebAnswered}},
      {kFresh, {ipc::kWebAnswered}},
      {kFlawed, {ipc::kWebAnswered}},
  };
  for (const auto& [host, states] : expected) {
    const auto added = IndexOf(TestConsole::Is(kFeedbackNas, kNasAdded, host), 0);
    ASSERT_TRUE(added) << host;
    std::size_t at = 0;
    auto status = m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasStatusUpdated, host), kLong, 0, &at);
    ASSERT_TRUE(status) << host;
    EXPECT_LT(*added, at) << host;
    ASSERT_EQ(status->Info().byNetifCount, states.size()) << host;
    for (std::size_t i = 0; i < states.size(); ++i)
      EXPECT_EQ(status->record.tData.dwWebState[i], states[i]) << host << " interface " << i;
  }
  EXPECT_STREQ(m_servers[kOffice].szServerName, "Office");
  EXPECT_EQ(m_servers[kFresh].byInitialized, 0);
  // The other console heard of every server too.
  for (const char* host : kHosts) EXPECT_EQ(OtherCount(kFeedbackNas, kNasAdded, host), 1u) << host;
}

TEST_F(NasSimServiceTest, RenameOnTheServerReachesEveryConsoleAsUpdated) {
  const std::size_t from = m_console.Size();
  ASSERT_EQ(m_sim.Ask("rename 0 Front Office"), "ok");
  ASSERT_EQ(m_sim.Ask("announce 0").rfind("ok", 0), 0u);
  auto updated = m_console.WaitFor(TestConsole::Is(kFeedbackNas, kNasUpdated, kOffice), kLong, from);
  ASSERT_TRUE(updated);
  EXPECT_STREQ(updated->Info().szServerName, "Front Office");
  EXPECT_EQ(OtherCount(kFeedbackNas, kNasUpdated, kOffice), 1u);
}

TEST_F(NasSimServiceTest, LoginResultsGoToTheAskingConsoleOnly) {
  struct Case {
    const char* pszPassword;
    const char* pszClientIp;
    std::uint32_t dwCode;
  };
  for (Case c :
       {Case{"secret", "127.0.0.1", ipc::kLoginAccepted}, Case{"wrong", "127.0.0.1", ipc::kLoginRejected},
        Case{"secret", "127.0.0.9", ipc::kLoginBlocked}}) {
    const std::size_t from = m_console.Size();
    ASSERT_EQ(
        m_console.SendInfo(ipc::kTaskLogin, Request(kOffice, kNasUpdLogin, c.pszPassword, c.pszClientIp)), 0);
    auto result =
        m_console.WaitFor([](const FeedbackEvent& e) { return e.dwKind == kFeedbackLogin; }, kLong, from);
    ASSERT_TRUE(result) << c.pszPassword << " from " << c.pszClientIp;
    EXPECT_EQ(result->dwCode, c.dwCode) << c.pszPassword << " from " << c.pszClientIp;
    EXPECT_EQ(result->strHostId, kOffice);
    EXPECT_STREQ(result->Info().szPassword, "");
  }
  EXPECT_EQ(OtherCount(kFeedbackLogin), 0u);
}

TEST_F(NasSimServiceTest, ConfigurationChangeIsRefusedOrAnnounced) {
  struct Case {
    const char* pszHost;
    const char* pszPassword;
    bool bAccepted;
  };
  // Secure refuses every change; Office refuses a wrong password and takes the right one.
  for (Case c :
       {Case{kSecure, "secret", false}, Case{kOffice, "wrong", false}, Case{kOffice, "secret", true}}) {
    const std::size_t from = m_console.Size();
    T_NAS_INFO request = Request(c.pszHost, kNasUpdName, c.pszPassword);
    CopyTextField(request.szServerName, "Renamed");
    ASSERT_EQ(m_console.SendInfo(ipc::kTaskConfig, request), 0);
    const auto outcome = m_console.WaitFor(
        [&](const FeedbackEvent& e) {
          return e.dwKind == kFeedbackNas && e.strHostId == c.pszHost &&
                 (e.dwCode == kNasUpdated || e.dwCode == kNasUpdateFail);
        },
        kLong, from);
    ASSERT_TRUE(outcome) << c.pszHost << " " << c.pszPassword;
    EXPECT_EQ(outcome->dwCode, c.bAccepted ? kNasUpdated : kNasUpdateFail)
        << c.pszHost << " " << c.pszPassword;
    if (c.bAccepted) {
      EXPECT_STREQ(outcome->Info().szServerName, "Renamed");
    }
  }
  // Update fail went to this console alone; the accepted change reached everyone.
  EXPECT_EQ(OtherCount(kFeedbackNas, kNasUpdateFail), 0u);
  EXPECT_EQ(OtherCount(kFeedbackNas, kNasUpdated, kOffice), 1u);
  EXPECT_EQ(m_console.Count(TestConsole::Is(kFeedbackNas, kNasUpdateFail)), 2u);
}

TEST_F(NasSimServiceTest, InitialisationProgressReachesTheAskingConsole) {
  struct Case {
    const char* pszHost;
    std::vector<std::uint32_t> codes;
  };
  // Started, one report per step (account, then date and time), then finished or failed.
  const Case cases[] = {
      {kFresh, {ipc::kInitStarted, ipc::kInitStepDone, ipc::kInitStepDone, ipc::kInitFinished}},
      {kFlawed, {ipc::kInitStarted, ipc::kInitStepDone, ipc::kInitFailed}},
  };
  for (const Case& c : cases) {
    const std::size_t from = m_console.Size();
    T_NAS_INFO request = Request(c.pszHost, kNasUpdInit | kNasUpdName | kNasUpdDatetime, "tepok");
    CopyTextField(request.szServerName, "Initialised");
    CopyTextField(request.szDateTime, "010112002030.00");
    ASSERT_EQ(m_console.SendInfo(ipc::kTaskInit, request), 0);
    const std::uint32_t dwLast = c.codes.back();
    ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackInit, dwLast, c.pszHost), kLong, from))
        << c.pszHost;
    // The initialised server announces its new state to everyone.
    if (dwLast == ipc::kInitFinished) {
      EXPECT_TRUE(m_console.WaitFor(
          [&](const FeedbackEvent& e) {
            return e.dwKind == kFeedbackNas && e.dwCode == kNasUpdated && e.strHostId == c.pszHost &&
                   e.Info().byInitialized == 1;
          },
          kLong, from));
    }
    std::this_thread::sleep_for(300ms);  // nothing more comes for this task
    std::vector<std::uint32_t> codes;
    for (const FeedbackEvent& e : m_console.Events())
      if (e.dwKind == kFeedbackInit && e.strHostId == c.pszHost) codes.push_back(e.dwCode);
    EXPECT_EQ(codes, c.codes) << c.pszHost;
  }
  EXPECT_EQ(OtherCount(kFeedbackInit), 0u);
}

TEST_F(NasSimServiceTest, RestartWithdrawsTheServerThenAddsItAgain) {
  const std::size_t from = m_console.Size();
  T_NAS_INFO request = Request(kOffice, kNasUpdPower, "secret");
  request.byPowerAction = 1;
  ASSERT_EQ(m_console.SendInfo(ipc::kTaskPower, request), 0);
  const auto removed = IndexOf(TestConsole::Is(kFeedbackNas, kNasRemoved, kOffice), from);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(IndexOf(TestConsole::Is(kFeedbackNas, kNasAdded, kOffice), *removed));
}

TEST_F(NasSimServiceTest, WakeOnLanWakesAServerThatWasShutDown) {
  const std::size_t from = m_console.Size();
  T_NAS_INFO request = Request(kOffice, kNasUpdPower, "secret");
  request.byPowerAction = 0;
  ASSERT_EQ(m_console.SendInfo(ipc::kTaskPower, request), 0);
  const auto removed = IndexOf(TestConsole::Is(kFeedbackNas, kNasRemoved, kOffice), from);
  ASSERT_TRUE(removed);
  const auto list = m_sim.Command("list");
  ASSERT_GE(list.size(), 1u);
  EXPECT_NE(list[0].find(std::string(kOffice) + " off "), std::string::npos) << list[0];

  // It stays away until the service wakes it.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(m_console.Count(TestConsole::Is(kFeedbackNas, kNasAdded, kOffice)), 1u);
  ASSERT_EQ(m_console.SendKind(ipc::kTaskWakeOnLan, kOffice), 0);
  EXPECT_TRUE(IndexOf(TestConsole::Is(kFeedbackNas, kNasAdded, kOffice), *removed));
  EXPECT_NE(m_sim.Command("list")[0].find(std::string(kOffice) + " up "), std::string::npos);
}

}  // namespace
}  // namespace quorvix::test

namespace quorvix::test {
namespace {

// The servers' step table differs from ours: one file, named by QUORVIX_STEP_TABLE, serves
// nas-sim, the service and qvpacket alike; a table that cannot serve is refused.
class StepTableTest : public ServiceTest {
 protected:
  std::string WriteTable(const std::string& name, std::string text) {
    const std::string path = m_dir.path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(StepTableTest, ATableFromAFileIsUsedEndToEndAndABadOneRefused) {
  // Ours with eight middle entries moved to other primes.
  std::string text = "# the servers' step table\n";
  const std::vector<std::uint32_t> moved = {193, 223, 239, 269, 307, 331, 359, 401};
  for (std::size_t i = 0; i < kStepTable.size(); ++i)
    text += std::to_string(i >= 40 && i < 48 ? moved[i - 40] : kStepTable[i]) + "\n";
  const std::string table = WriteTable("steps.txt", text);

  NasSimProcess sim;
  T_NASSIM_OPTIONS options;
  options.strFleetJson = kFleet;
  options.env = {{"QUORVIX_STEP_TABLE", table}};
  ASSERT_TRUE(sim.Start(options)) << sim.error();
  StartService({{"QUORVIX_STEP_TABLE", table}});
  ConnectConsole();
  ASSERT_EQ(m_console.SendKind(ipc::kTaskScan), 0);
  ASSERT_TRUE(m_console.WaitFor(TestConsole::Is(kFeedbackScanFinished, 0), kLong));
  for (const char* host : kHosts)
    EXPECT_TRUE(m_console.Count(TestConsole::Is(kFeedbackNas, kNasAdded, host))) << host;
  EXPECT_TRUE(WaitTrace("Step table from " + table, 1s));

  setenv("QUORVIX_STEP_TABLE", table.c_str(), 1);
  const T_RUN_RESULT steps = RunProgram({BinPath("qvpacket"), "steptable"}, 10s);
  EXPECT_EQ(steps.nExitCode, 0) << steps.strErr;
  EXPECT_NE(steps.strOut.find("\n401\n433\n"), std::string::npos) << steps.strOut;

  // Not ascending: every program refuses it and says why.
  const std::string bad =
      WriteTable("bad.txt", std::string(text).replace(text.find("\n193\n"), 5, "\n173\n"));
  setenv("QUORVIX_STEP_TABLE", bad.c_str(), 1);
  const T_RUN_RESULT refused = RunProgram({BinPath("qvpacket"), "steptable"}, 10s);
  EXPECT_EQ(refused.nExitCode, 2);
  EXPECT_NE(refused.strErr.find("not above the one before it"), std::string::npos) << refused.strErr;
  const T_RUN_RESULT sim2 = RunProgram({BinPath("nas-sim"), "--count", "1"}, 10s);
  EXPECT_EQ(sim2.nExitCode, 2);
  EXPECT_NE(sim2.strErr.find(bad), std::string::npos) << sim2.strErr;
  setenv("QUORVIX_RUNTIME_DIR", (m_dir.path() + "/other").c_str(), 1);
  const T_RUN_RESULT service = RunProgram({BinPath("beaconry")}, 10s);
  EXPECT_EQ(service.nExitCode, 1);
  EXPECT_NE(service.strErr.find("cannot serve"), std::string::npos) << service.strErr;
  unsetenv("QUORVIX_RUNTIME_DIR");
  unsetenv("QUORVIX_STEP_TABLE");
}

}  // namespace
}  // namespace quorvix::test
