// SPDX-License-Identifier: GPL-3.0-or-later
// CNasKernel with the real service, which the kernel starts itself, and a simulated fleet, on
// the loopback of a lab namespace: the events of the list, requests and their outcomes, the
// client address the servers see, and reading the kernel while a large fleet announces.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "kernel/naskernel.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/tempdir.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;

// Integration tests drive a CNasKernel against a simulated fleet started by NasSimProcess, with
// environment variables naming a runtime directory, the loopback interface, the service binary, a
// wake-on-LAN port and a trace file. Each fixture starts the fleet, then Connect registers three
// callbacks into an Events record before Initialize. Tests wait on Events through its condition
// variable, passing the count of list events taken before an action so only later events match.
// TearDown uninitialises the kernel, then ends the service whose pid the kernel reported and waits
// until that process is gone.
constexpr int kWolPort = 9011;

// Alpha: an ordinary server; Bravo refuses every change; Charlie is new (not initialised);
// Delta has blocked this computer's address.
const char kFleet[] = R"({"servers": [
  {"hostId": "02:51:56:20:00:01", "name": "Alpha", "behaviour": {"bootMs": 300}},
  {"hostId": "02:51:56:20:00:02", "name": "Bravo", "behaviour": {"refuseChanges": true}},
  {"hostId": "02:51:56:20:00:03", "name": "Charlie", "initialized": false, "behaviour": {"initStepMs": 100}},
  {"hostId": "02:51:56:20:00:04", "name": "Delta", "behaviour": {"blockedClients": ["127.0.0.1"]}}
]})";
// These host ids repeat those in kFleet; tests find servers by them because names and list
// positions change during a test.
const std::string kAlpha = "02:51:56:20:00:01";
const std::string kBravo = "02:51:56:20:00:02";
const std::string kCharlie = "02:51:56:20:00:03";
const std::string kDelta = "02:51:56:20:00:04";

// What the callbacks reported.
struct Events {
  // Guards all three vectors; every callback appends under it and notifies changed, so each waiter
  // rechecks its predicate.
  std::mutex lock;
  std::condition_variable changed;
  // List events are kept in arrival order and never cleared, so WaitNas can skip older ones by
  // their index.
  std::vector<std::pair<int, std::string>> nas;
  // Results are consumed: WaitResult erases the entry it returns, so a second login to the same
  // host waits for a new report.
  std::vector<std::pair<int, std::string>> results;
  std::vector<std::pair<int, int>> inits;

  // Each callback receives as p the Events pointer given at registration and takes the lock,
  // because the kernel may call it from its own threads.
  static void OnNas(void* p, int event, const std::string& host) {
    auto* e = static_cast<Events*>(p);
    std::lock_guard g(e->lock);
    e->nas.emplace_back(event, host);
    e->changed.notify_all();
  }
  static void OnResult(void* p, int result, const std::string& host, const std::string&, const std::string&) {
    auto* e = static_cast<Events*>(p);
    std::lock_guard g(e->lock);
    e->results.emplace_back(result, host);
    e->changed.notify_all();
  }
  static void OnInit(void* p, int code, int step) {
    auto* e = static_cast<Events*>(p);
    std::lock_guard g(e->lock);
    e->inits.emplace_back(code, step);
    e->changed.notify_all();
  }
  // Waits for an event of the kind for the host that came after the first `from` events.
  bool WaitNas(int event, const std::string& host, std::chrono::milliseconds timeout = 10s,
               std::size_t from = 0) {
    std::unique_lock g(lock);
    return changed.wait_for(g, timeout, [&] {
      // from is clamped to nas.size(), so an offset past the end searches an empty range: with 5
      // events and from 7, nothing matches until more arrive.
      return std::find(nas.begin() + static_cast<long>(std::min(from, nas.size())), nas.end(),
                       std::make_pair(event, host)) != nas.end();
    });
  }
  std::size_t Size() {
    std::lock_guard g(lock);
    return nas.size();
  }
  // Returns the oldest result reported for host and removes it, or an empty optional once the
  // timeout passes without one.
  std::optional<int> WaitResult(const std::string& host, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock g(lock);
    std::optional<int> found;
    changed.wait_for(g, timeout, [&] {
      for (auto it = results.begin(); it != results.end(); ++it) {
        if (it->second != host) continue;
        found = it->first;
        // The predicate returns right after erase, so the invalidated iterator is never advanced.
        results.erase(it);
        return true;
      }
      return false;
    });
    return found;
  }
  bool WaitInit(int code, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock g(lock);
    return changed.wait_for(g, timeout, [&] {
      // Any init report with this code matches, including reports that arrived before the call.
      return std::any_of(inits.begin(), inits.end(), [&](auto& i) { return i.first == code; });
    });
  }
};

// Ends the service the kernel started (it is no child of ours) and waits until it is gone.
void StopService(pid_t pid) {
  // A non-positive pid is skipped, since kill with 0 or -1 would signal a whole process group or
  // every permitted process.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // Signal 0 only tests whether the process exists; the loop polls up to 300 times at 100 ms,
  // about 30 s in all.
  for (int i = 0; i < 300 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_NE(::kill(pid, 0), 0) << "the service did not end on SIGTERM";
}

class KernelLabTest : public testing::Test {
 protected:
  // m_dir is declared first, so m_dir / "run" is valid here, and the ScopedEnv members are built
  // before m_sim and m_kernel, so the kernel sees these variables. QUORVIX_BIN_DIR must already be
  // set in the environment.
  KernelLabTest()
      : m_runtime("QUORVIX_RUNTIME_DIR", m_dir / "run"),
        m_interfaces("QUORVIX_INTERFACES", "lo"),
        m_service("QUORVIX_BEACONRY", std::string(std::getenv("QUORVIX_BIN_DIR")) + "/beaconry"),
        m_wol("QUORVIX_WOL_PORT", std::to_string(kWolPort)),
        m_trace("QUORVIX_TRACE", m_dir / "trace.log") {}

  void StartFleet(const test::T_NASSIM_OPTIONS& options) {
    ASSERT_TRUE(m_sim.Start(options)) << m_sim.error();
  }

  // The callbacks are registered before Initialize so reports sent while connecting already reach
  // m_events.
  void Connect() {
    m_kernel.SetNasInfoCallback(&Events::OnNas, &m_events);
    m_kernel.SetTaskResultCallback(&Events::OnResult, &m_events);
    m_kernel.SetInitCallback(&Events::OnInit, &m_events);
    m_kernel.Initialize("lab");
    ASSERT_TRUE(m_kernel.IsConnected()) << m_kernel.GetConnectError();
  }

  void SetUp() override {
    test::T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.wolPort = kWolPort;
    StartFleet(options);
    Connect();
  }

  void TearDown() override {
    // The pid is read before Uninitialize; the service is stopped only after the kernel has let go
    // of it.
    const pid_t service = m_kernel.GetServicePid();
    m_kernel.Uninitialize();
    StopService(service);
  }

  void ScanAll() {
    // Counting events before Scan keeps a scan-finished event from an earlier scan from satisfying
    // the wait; that event carries an empty host.
    const std::size_t from = m_events.Size();
    ASSERT_TRUE(m_kernel.Scan());
    ASSERT_TRUE(m_events.WaitNas(kNasEventScanFinished, "", 15s, from));
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Names come back in the kernel's list order, which the tests compare with alphabetical
    // expectations.
    for (const T_NAS_CONF& c : m_kernel.GetAllNas()) names.push_back(c.tInfo.szServerName);
    return names;
  }

  // Members are destroyed in reverse order, so the kernel goes first, before the events it reports
  // into, the simulator and the restored environment.
  test::TempDir m_dir;
  test::ScopedEnv m_runtime, m_interfaces, m_service, m_wol, m_trace;
  test::NasSimProcess m_sim;
  Events m_events;
  CNasKernel m_kernel;
};

TEST_F(KernelLabTest, FollowsTheFleet) {
  ASSERT_TRUE(m_kernel.Scan());
  // The list is empty as soon as Scan returns, before any server answers.
  EXPECT_EQ(m_kernel.GetCount(), 0) << "a scan empties the list at once";
  ASSERT_TRUE(m_events.WaitNas(kNasEventScanFinished, "", 15s));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
  for (const std::string& host : {kAlpha, kBravo, kCharlie, kDelta}) {
    EXPECT_TRUE(m_events.WaitNas(kNasEventAdded, host));
    EXPECT_TRUE(m_events.WaitNas(kNasEventStatusUpdated, host)) << host;
  }
  const int alpha = m_kernel.FindIndex(kAlpha);
  EXPECT_EQ(m_kernel.GetStatus(alpha), kNasStatusReady);
  EXPECT_EQ(m_kernel.GetWebAddress(alpha), "127.0.0.2");
  EXPECT_EQ(m_kernel.GetStatus(m_kernel.FindIndex(kCharlie)), kNasStatusUninitialized);
  EXPECT_EQ(m_kernel.GetInterfaceString(alpha, 0, kNetifFieldDisplayName, kNetifTypeLan), "LAN 1");

  // A rename moves the server to its new place.
  std::size_t from = m_events.Size();
  // Simulator commands address servers by their position in kFleet counting from 0, so 2 is
  // Charlie and 1 is Bravo, as the waits for kCharlie and kBravo confirm.
  ASSERT_EQ(m_sim.Ask("rename 2 Aardvark"), "ok");
  // rfind with position 0 only checks that the reply begins with "ok".
  ASSERT_EQ(m_sim.Ask("announce 2").rfind("ok", 0), 0u);
  ASSERT_TRUE(m_events.WaitNas(kNasEventUpdated, kCharlie, 10s, from));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Aardvark", "Alpha", "Bravo", "Delta"}));

  // A server that goes away takes the selection with it.
  m_kernel.SetSelectedHostId(kBravo);
  // Bravo sits at index 2 in Aardvark, Alpha, Bravo, Delta.
  EXPECT_EQ(m_kernel.GetSelectedIndex(), 2);
  from = m_events.Size();
  ASSERT_EQ(m_sim.Ask("withdraw 1").rfind("ok", 0), 0u);
  ASSERT_TRUE(m_events.WaitNas(kNasEventRemoved, kBravo, 10s, from));
  EXPECT_EQ(m_kernel.GetSelectedIndex(), -1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Aardvark", "Alpha", "Delta"}));
}

TEST_F(KernelLabTest, LoginResultsAndTheClientAddressTheServerSees) {
  ScanAll();
  const struct {
    std::string host;
    const char* password;
    int result;
  } cases[] = {
      {kAlpha, "admin", kNasLoginAccepted},
      {kAlpha, "wrong", kNasLoginRejected},
      // Delta blocks 127.0.0.1, the address that routes to it: the request must carry it.
      {kDelta, "admin", kNasLoginBlocked},
  };
  for (const auto& c : cases) {
    // The user is always "admin"; only the password varies between cases.
    ASSERT_TRUE(m_kernel.Login(m_kernel.FindIndex(c.host), "admin", c.password));
    EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingLogin);
    // Because WaitResult consumes the entry, the second Alpha case cannot read the first case's
    // result.
    const auto result = m_events.WaitResult(c.host);
    ASSERT_TRUE(result) << c.host;
    EXPECT_EQ(*result, c.result) << c.host << " " << c.password;
    EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);
  }
}

TEST_F(KernelLabTest, AChangeIsTakenOrRefused) {
  ScanAll();
  // Taken: the server announces its new name.
  ASSERT_TRUE(m_kernel.BeginConfig(m_kernel.FindIndex(kAlpha), "admin", "admin"));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldServerName, "Zulu", 0));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldDns1, "10.0.0.53", 0));
  std::size_t from = m_events.Size();
  ASSERT_TRUE(m_kernel.ApplyConfig());
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingConfig);
  ASSERT_TRUE(m_events.WaitNas(kNasEventUpdated, kAlpha, 10s, from));
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);
  const int alpha = m_kernel.FindIndex(kAlpha);
  EXPECT_EQ(m_kernel.GetString(alpha, kNasFieldServerName), "Zulu");
  EXPECT_EQ(m_kernel.GetString(alpha, kNasFieldDns1), "10.0.0.53");
  // Zulu sorts after Bravo, Charlie and Delta, so Alpha's index becomes 3, which is GetCount() -
  // 1.
  EXPECT_EQ(alpha, m_kernel.GetCount() - 1) << "the new name sorts last";

  // Refused: Update fail, and nothing pending any more.
  ASSERT_TRUE(m_kernel.BeginConfig(m_kernel.FindIndex(kBravo), "admin", "admin"));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldServerName, "Yankee", 0));
  from = m_events.Size();
  ASSERT_TRUE(m_kernel.ApplyConfig());
  ASSERT_TRUE(m_events.WaitNas(kNasEventUpdateFail, kBravo, 10s, from));
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);
  // A refused change leaves the listed name untouched.
  EXPECT_EQ(m_kernel.GetString(m_kernel.FindIndex(kBravo), kNasFieldServerName), "Bravo");
}

TEST_F(KernelLabTest, AnInitialisationTravelsAsItsOwnTask) {
  ScanAll();
  // With bit 0x2000 the staged record goes out as an initialisation: progress comes back.
  ASSERT_TRUE(m_kernel.BeginConfig(m_kernel.FindIndex(kCharlie), "admin", "tepok"));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldInitialized, "", 1));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldServerName, "Charlie2", 0));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldNewPassword, "secret1", 0));
  const std::size_t from = m_events.Size();
  ASSERT_TRUE(m_kernel.ApplyConfig());
  ASSERT_TRUE(m_events.WaitInit(kNasInitFinished, 15s));
  {
    std::lock_guard g(m_events.lock);
    ASSERT_FALSE(m_events.inits.empty());
    // The first report must be the start, with step 0, before any step reports.
    EXPECT_EQ(m_events.inits.front(), std::make_pair(int(kNasInitStarted), 0));
    EXPECT_NE(
        std::find(m_events.inits.begin(), m_events.inits.end(), std::make_pair(int(kNasInitStepDone), 2)),
        m_events.inits.end())
        << "the name and password step";
  }
  // Initialisation is ended only after the finished report has arrived.
  ASSERT_TRUE(m_kernel.EndInitialization(m_kernel.FindIndex(kCharlie)));
  ASSERT_TRUE(m_events.WaitNas(kNasEventUpdated, kCharlie, 10s, from));
  // Polls up to 50 times at 100 ms, because the new name may be read back after the Updated event.
  for (int i = 0;
       i < 50 && m_kernel.GetString(m_kernel.FindIndex(kCharlie), kNasFieldServerName) != "Charlie2"; ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_kernel.GetString(m_kernel.FindIndex(kCharlie), kNasFieldServerName), "Charlie2");
  EXPECT_EQ(m_kernel.GetValue(m_kernel.FindIndex(kCharlie), kNasFieldInitialized), 1);
}

TEST_F(KernelLabTest, PowerActionFiveShutsDownAndWakeOnLanBringsItBack) {
  ScanAll();
  std::size_t from = m_events.Size();
  ASSERT_TRUE(m_kernel.PowerAction(m_kernel.FindIndex(kAlpha), 5, "admin", "admin"));
  ASSERT_TRUE(m_events.WaitNas(kNasEventRemoved, kAlpha, 10s, from)) << "a shut-down server withdraws";
  const auto listed = m_sim.Command("list");
  ASSERT_GE(listed.size(), 2u);
  // The simulator's first line describes Alpha, the first server in kFleet, and must show it as
  // off.
  EXPECT_NE(listed[0].find("off"), std::string::npos) << listed[0];

  // Not listed any more, and still woken.
  ScanAll();
  // A fresh scan confirms Alpha no longer answers before it is woken.
  ASSERT_EQ(m_kernel.FindIndex(kAlpha), -1);
  from = m_events.Size();
  ASSERT_TRUE(m_kernel.WakeOnLan(kAlpha));
  ASSERT_TRUE(m_events.WaitNas(kNasEventAdded, kAlpha, 15s, from)) << "a woken server announces itself";
  EXPECT_GE(m_kernel.FindIndex(kAlpha), 0);
}

// The GUI reads the kernel on its thread while a large fleet answers scans and announces
// again and again. Meant for the thread sanitizer; the list stays ordered and complete.
class KernelFleetTest : public KernelLabTest {
 protected:
  void SetUp() override {
    test::T_NASSIM_OPTIONS options;
    options.nCount = 100;
    options.wolPort = 0;
    options.vecArgs = {"--no-portals"};
    options.bCaptureStderr = true;
    StartFleet(options);
    Connect();
  }
};

TEST_F(KernelFleetTest, ReadingWhileTheFleetAnnounces) {
  std::atomic<bool> stop{false};
  std::atomic<bool> ordered{true};
  std::atomic<long> reads{0};
  auto reader = [&] {
    while (!stop) {
      const auto all = m_kernel.GetAllNas();
      for (std::size_t i = 1; i < all.size(); ++i)
        if (std::strcmp(all[i - 1].tInfo.szServerName, all[i].tInfo.szServerName) > 0) ordered = false;
      // GetCount is reread on each pass while scans empty and refill the list; the returned values
      // are discarded, and only the concurrent access matters to the sanitizer.
      for (int i = 0; i < m_kernel.GetCount(); ++i) {
        (void)m_kernel.GetString(i, kNasFieldServerName);
        (void)m_kernel.GetValue(i, kNasFieldWebPort);
        (void)m_kernel.GetInterfaceString(i, 0, kNetifFieldMac, kNetifTypePosition);
        (void)m_kernel.GetDiskCount(i);
        (void)m_kernel.GetStatus(i);
        (void)m_kernel.GetSelectedIndex();
      }
      // Counts finished passes, so the test can show that the readers actually ran.
      ++reads;
    }
  };
  std::thread a(reader), b(reader);
  for (int round = 0; round < 3; ++round) {
    ScanAll();
    // After each scan the selection moves to the host at index round, so readers see the selection
    // change too.
    m_kernel.SetSelectedHostId(m_kernel.GetString(round, kNasFieldHostId));
    ASSERT_EQ(m_sim.Ask("announce all").rfind("ok", 0), 0u);
  }
  ScanAll();
  stop = true;
  a.join();
  b.join();
  EXPECT_TRUE(ordered);
  EXPECT_GT(reads.load(), 0);
  // After the last scan all 100 servers must be listed, and the set of host ids shows that none
  // appears twice.
  EXPECT_EQ(m_kernel.GetCount(), 100);
  std::set<std::string> hosts;
  for (const T_NAS_CONF& c : m_kernel.GetAllNas()) hosts.insert(c.tInfo.szHostId);
  EXPECT_EQ(hosts.size(), 100u);
}

}  // namespace
}  // namespace quorvix
