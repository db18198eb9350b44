// SPDX-License-Identifier: GPL-3.0-or-later
// CNasKernel against a stand-in service: the connection and its failures, the list and its
// events, the requests and the configuration staging, and the thread safety of all of it.
#include "kernel/naskernel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "kernel/configstaging.h"
#include "kernel/servicelink.h"
#include "tests/support/nassample.h"
#include "tests/support/tempdir.h"
#include "tests/unit/kernel/fakeservice.h"

namespace quorvix {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using test::Ipv4Word;
using test::SmallNas;
using test::TaskInfo;

// Shortens both delays to 20 ms, so each test does not wait through the default timing, which
// makes nine attempts a second apart.
T_CONNECT_TIMING Quick() {
  T_CONNECT_TIMING t;
  t.attemptDelay = 20ms;
  t.requestDelay = 20ms;
  return t;
}

// What the callbacks reported, for tests to wait on.
struct EventLog {
  struct Result {
    int result;
    std::string host, user, password;
  };
  // Guards the three vectors. The callbacks run on the kernel's side, and the tests read the
  // vectors from their own thread.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int, std::string>> nas;
  std::vector<Result> results;
  std::vector<std::pair<int, int>> inits;

  // The callbacks are static so they can be registered as plain function pointers with the log as
  // their context. Each one notifies after it appends, so every waiter checks again.
  static void OnNas(void* p, int event, const std::string& host) {
    auto* log = static_cast<EventLog*>(p);
    std::lock_guard g(log->lock);
    log->nas.emplace_back(event, host);
    log->changed.notify_all();
  }
  static void OnResult(void* p, int result, const std::string& host, const std::string& user,
                       const std::string& password) {
    auto* log = static_cast<EventLog*>(p);
    std::lock_guard g(log->lock);
    log->results.push_back({result, host, user, password});
    log->changed.notify_all();
  }
  static void OnInit(void* p, int code, int step) {
    auto* log = static_cast<EventLog*>(p);
    std::lock_guard g(log->lock);
    log->inits.emplace_back(code, step);
    log->changed.notify_all();
  }
  // Returns true once the pair appears anywhere in the log, not only as the latest event. An
  // identical earlier event satisfies it at once.
  bool WaitNas(int event, const std::string& host, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock g(lock);
    return changed.wait_for(g, timeout, [&] {
      return std::find(nas.begin(), nas.end(), std::make_pair(event, host)) != nas.end();
    });
  }
  bool WaitCount(std::size_t n, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock g(lock);
    return changed.wait_for(g, timeout, [&] { return nas.size() >= n; });
  }
  std::size_t Results() {
    std::lock_guard g(lock);
    return results.size();
  }
  bool WaitInits(std::size_t n) {
    std::unique_lock g(lock);
    return changed.wait_for(g, 5s, [&] { return inits.size() >= n; });
  }
};

// Members are built in declaration order. The directory and both environment variables exist
// before the service opens its sockets and before the kernel is built, and the kernel is destroyed
// first.
class KernelTest : public testing::Test {
 protected:
  KernelTest()
      : m_runtime("QUORVIX_RUNTIME_DIR", m_dir.path()),
        m_beaconry("QUORVIX_BEACONRY", m_dir / "no-service-here"),
        m_service(m_dir.path()),
        m_kernel(Quick()) {}

  // The callbacks are registered before Initialize, so no early event goes unlogged. The hello is
  // taken here, so each test's first NextTask sees its own request.
  void SetUp() override {
    ASSERT_TRUE(m_service.opened());
    m_kernel.SetNasInfoCallback(&EventLog::OnNas, &m_log);
    m_kernel.SetTaskResultCallback(&EventLog::OnResult, &m_log);
    m_kernel.SetInitCallback(&EventLog::OnInit, &m_log);
    ASSERT_TRUE(m_kernel.Initialize("unit"));
    ASSERT_TRUE(m_kernel.IsConnected()) << m_kernel.GetConnectError();
    auto hello = m_service.NextTask();
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->dwKind, ipc::kTaskHello);
  }

  // Lists servers and waits until the kernel has them all.
  void Add(std::initializer_list<T_NAS_INFO> servers) {
    // Each server is sent as Added, and Sync then ensures they have all been handled before the
    // test reads the list.
    for (const T_NAS_INFO& s : servers) ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasAdded, s));
    Sync();
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < m_kernel.GetCount(); ++i) names.push_back(m_kernel.GetString(i, kNasFieldServerName));
    return names;
  }

  // Sends a marker (scan finished) and waits for it: records are handled in order, so every
  // record sent before has been handled too.
  void Sync() {
    // Counts the scan-finished events in the log. Any markers from earlier Syncs are counted into
    // `before`, so only a new one ends the wait.
    const auto markers = [&] {
      return std::count_if(m_log.nas.begin(), m_log.nas.end(),
                           [](auto& e) { return e.first == kNasEventScanFinished; });
    };
    std::unique_lock g(m_log.lock);
    const auto before = markers();
    // The log lock is released while sending. Send can block, and the kernel's callback needs this
    // lock to log the marker.
    g.unlock();
    ASSERT_TRUE(m_service.Send(ipc::MakeFeedback(ipc::kFeedbackScanFinished, 0)));
    g.lock();
    ASSERT_TRUE(m_log.changed.wait_for(g, 10s, [&] { return markers() > before; }));
  }

  test::TempDir m_dir;
  test::ScopedEnv m_runtime;
  test::ScopedEnv m_beaconry;
  FakeService m_service;
  EventLog m_log;
  CNasKernel m_kernel;
};

// Three servers with distinct host ids, names and loopback addresses. Their names sort alpha,
// bravo, charlie.
const T_NAS_INFO kAlpha = SmallNas("00:11:32:00:00:01", "alpha", "127.0.0.5");
const T_NAS_INFO kBravo = SmallNas("00:11:32:00:00:02", "bravo", "127.0.0.6");
const T_NAS_INFO kCharlie = SmallNas("00:11:32:00:00:03", "charlie", "127.0.0.7");

TEST_F(KernelTest, HelloCarriesTheTitleAndThisProcess) {
  // SetUp took the hello; send another connection's view of it through a second kernel.
  test::TempDir dir;
  // A second directory and kernel, so the hello that SetUp already consumed can be checked afresh.
  // This ScopedEnv replaces the variable that the fixture set.
  test::ScopedEnv runtime("QUORVIX_RUNTIME_DIR", dir.path());
  FakeService service(dir.path());
  CNasKernel kernel(Quick());
  kernel.Initialize("Vantorix \xC3\x9C");
  auto hello = service.NextTask();
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->dwKind, ipc::kTaskHello);
  EXPECT_EQ(hello->dwProcessId, static_cast<uint32_t>(::getpid()));
  std::u16string title;
  ASSERT_EQ(ipc::ReadHelloTitle(*hello, title), 0);
  // The title is the kernel's fixed prefix followed by the given name. The name's two-byte UTF-8
  // character arrives as one UTF-16 unit.
  EXPECT_EQ(title, u"QUORVIX Vantorix \u00DC");
  // Uninitialize sends the goodbye and then closes the notification connection, which
  // WaitConsoleGone then sees.
  kernel.Uninitialize();
  auto goodbye = service.NextTask();
  ASSERT_TRUE(goodbye);
  EXPECT_EQ(goodbye->dwKind, ipc::kTaskGoodbye);
  EXPECT_TRUE(service.WaitConsoleGone(5s));
}

TEST_F(KernelTest, ListFollowsTheServiceInNameOrder) {
  // Sent in the order charlie, alpha, bravo, but listed by name.
  Add({kCharlie, kAlpha, kBravo});
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "bravo", "charlie"}));
  EXPECT_EQ(m_kernel.FindIndex(kBravo.szHostId), 1);
  EXPECT_EQ(m_kernel.FindIndex("00:11:32:99:99:99"), -1);

  // A rename moves the server to its new place.
  T_NAS_INFO renamed = kAlpha;
  CopyTextField(renamed.szServerName, "delta");
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasUpdated, renamed));
  ASSERT_TRUE(m_log.WaitNas(kNasEventUpdated, kAlpha.szHostId));
  EXPECT_EQ(Names(), (std::vector<std::string>{"bravo", "charlie", "delta"}));
  EXPECT_EQ(m_kernel.FindIndex(kAlpha.szHostId), 2);

  // Status Updated brings the web state; Removed takes the server out.
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasStatusUpdated, kBravo, ipc::kWebNoAnswer));
  ASSERT_TRUE(m_log.WaitNas(kNasEventStatusUpdated, kBravo.szHostId));
  EXPECT_EQ(m_kernel.GetStatus(0), kNasStatusNotReady);
  EXPECT_EQ(m_kernel.GetWebAddress(0), "");
  EXPECT_EQ(m_kernel.GetWebAddress(1), "127.0.0.7");
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasRemoved, kCharlie));
  ASSERT_TRUE(m_log.WaitNas(kNasEventRemoved, kCharlie.szHostId));
  EXPECT_EQ(Names(), (std::vector<std::string>{"bravo", "delta"}));

  // Unknown host ids change nothing and raise nothing, except Update fail.
  const T_NAS_INFO stranger = SmallNas("00:11:32:00:00:99", "stranger");
  for (uint32_t code : {ipc::kNasUpdated, ipc::kNasRemoved, ipc::kNasStatusUpdated, ipc::kNasUpdateFail})
    ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, code, stranger));
  Sync();
  // The log is read under its lock, because the kernel's thread may still append to it.
  std::lock_guard g(m_log.lock);
  // Of the four records for the unknown host, only Update fail produces an event. It sits just
  // before Sync's marker.
  EXPECT_EQ(std::count_if(m_log.nas.begin(), m_log.nas.end(),
                          [](auto& e) { return e.second == "00:11:32:00:00:99"; }),
            1);
  EXPECT_EQ(m_log.nas[m_log.nas.size() - 2],
            std::make_pair(int(kNasEventUpdateFail), std::string("00:11:32:00:00:99")));
  EXPECT_EQ(m_log.nas.back(), std::make_pair(int(kNasEventScanFinished), std::string()));
}

TEST_F(KernelTest, AServerAddedTwiceIsListedOnce) {
  Add({kAlpha, kBravo});
  T_NAS_INFO again = kAlpha;
  CopyTextField(again.szServerName, "zulu");
  // A second Added with alpha's host id replaces the entry rather than adding one, so the list
  // shows zulu and no alpha.
  Add({again});
  EXPECT_EQ(Names(), (std::vector<std::string>{"bravo", "zulu"}));
}

TEST_F(KernelTest, SelectionFollowsTheHostIdAndIsClearedByRemoval) {
  Add({kAlpha, kBravo, kCharlie});
  EXPECT_EQ(m_kernel.GetSelectedIndex(), -1);
  T_NAS_CONF nas;
  EXPECT_FALSE(m_kernel.GetSelectedNasConf(nas));
  m_kernel.SetSelectedHostId(kBravo.szHostId);
  EXPECT_EQ(m_kernel.GetSelectedIndex(), 1);
  // One read gives the whole record of the server asked for.
  ASSERT_TRUE(m_kernel.GetSelectedNasConf(nas));
  EXPECT_STREQ(nas.tInfo.szServerName, "bravo");
  ASSERT_TRUE(m_kernel.FindNasConf(kCharlie.szHostId, nas));
  EXPECT_STREQ(nas.tInfo.szServerName, "charlie");
  EXPECT_FALSE(m_kernel.FindNasConf("00:11:32:00:00:99", nas));
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasRemoved, kAlpha));
  ASSERT_TRUE(m_log.WaitNas(kNasEventRemoved, kAlpha.szHostId));
  // Removing alpha at index 0 moves bravo from index 1 to index 0, and the selected index follows
  // it.
  EXPECT_EQ(m_kernel.GetSelectedIndex(), 0) << "the index follows the selected server";
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasRemoved, kBravo));
  ASSERT_TRUE(m_log.WaitNas(kNasEventRemoved, kBravo.szHostId));
  // Removing the selected server clears the selection by host id as well as by index.
  EXPECT_EQ(m_kernel.GetSelectedIndex(), -1);
  EXPECT_FALSE(m_kernel.GetSelectedNasConf(nas));
  EXPECT_EQ(m_kernel.GetSelectedHostId(), "");
  Add({kBravo});
  EXPECT_EQ(m_kernel.GetSelectedIndex(), -1) << "the selection stays cleared when the server returns";
}

TEST_F(KernelTest, ScanEmptiesTheListAtOnce) {
  Add({kAlpha, kBravo});
  // The list is emptied when Scan returns, before the service has answered anything.
  ASSERT_TRUE(m_kernel.Scan());
  EXPECT_EQ(m_kernel.GetCount(), 0);
  auto scan = m_service.NextTaskOfKind(ipc::kTaskScan);
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->dwProcessId, static_cast<uint32_t>(::getpid()));
  Add({kBravo});
  EXPECT_EQ(m_kernel.GetCount(), 1);
}

TEST_F(KernelTest, LoginSendsTheCredentialsAndWaitsForTheAnswer) {
  Add({kAlpha});
  // The password's UTF-8 bytes reach the service unchanged, and the login stays pending until a
  // matching result arrives.
  ASSERT_TRUE(m_kernel.Login(0, "admin",
                             "s\xC3\xA9"
                             "cret"));
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingLogin);
  auto task = m_service.NextTaskOfKind(ipc::kTaskLogin);
  ASSERT_TRUE(task);
  EXPECT_STREQ(task->szHostId, kAlpha.szHostId);
  const T_NAS_INFO sent = TaskInfo(*task);
  EXPECT_EQ(sent.byCommand, kNasCmdRequest);
  EXPECT_EQ(sent.dwUpdateMask, kNasUpdLogin);
  EXPECT_STREQ(sent.szUser, "admin");
  EXPECT_STREQ(sent.szPassword,
               "s\xC3\xA9"
               "cret");
  EXPECT_STREQ(sent.szServerName, "alpha") << "the request starts from the listed record";
  EXPECT_STREQ(sent.szClientIp, "127.0.0.1") << "the local address that routes to the server";

  // A result for a server that is not listed reaches nobody; the login stays pending.
  T_NAS_INFO answer = SmallNas("00:11:32:00:00:99", "other");
  answer.byCommand = kNasCmdAnswer;
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackLogin, ipc::kLoginAccepted, answer));
  // Sync proves the record was handled before the log is checked for results.
  Sync();
  EXPECT_EQ(m_log.Results(), 0u);
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingLogin);

  answer = kAlpha;
  answer.byCommand = kNasCmdAnswer;
  // The answer carries a date and time. Its arrival must replace the listed record's date and
  // time.
  CopyTextField(answer.szDateTime, "202403151430.26");
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackLogin, ipc::kLoginBlocked, answer));
  Sync();
  ASSERT_EQ(m_log.Results(), 1u);
  EXPECT_EQ(m_log.results[0].result, kNasLoginBlocked);
  EXPECT_EQ(m_log.results[0].host, kAlpha.szHostId);
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);
  EXPECT_EQ(m_kernel.GetString(0, kNasFieldDateTime), "202403151430.26") << "the server's clock is kept";
}

TEST_F(KernelTest, PowerActionSendsOnlyTheThreeActions) {
  Add({kAlpha});
  const struct {
    int action;
    int8_t sent;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}, {3, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(m_kernel.PowerAction(0, c.action, "admin", "pw"));
    auto task = m_service.NextTaskOfKind(ipc::kTaskPower);
    ASSERT_TRUE(task);
    const T_NAS_INFO sent = TaskInfo(*task);
    EXPECT_EQ(sent.byPowerAction, c.sent) << c.action;
    EXPECT_EQ(sent.byCommand, kNasCmdRequest);
    EXPECT_EQ(sent.dwUpdateMask, kNasUpdPower);
    EXPECT_STREQ(sent.szPassword, "pw");
    EXPECT_STREQ(sent.szClientIp, "127.0.0.1");
  }
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone) << "a power action expects no answer";
}

TEST_F(KernelTest, WakeOnLanNeedsNoListedServerButAMacAddress) {
  ASSERT_EQ(m_kernel.GetCount(), 0);
  // No server is listed. The MAC in colon form goes out as the task's host id.
  ASSERT_TRUE(m_kernel.WakeOnLan("00:11:32:0A:0B:0C"));
  auto task = m_service.NextTaskOfKind(ipc::kTaskWakeOnLan);
  ASSERT_TRUE(task);
  EXPECT_STREQ(task->szHostId, "00:11:32:0A:0B:0C");
  EXPECT_TRUE(m_kernel.WakeOnLan("00-11-32-0a-0b-0c"));
  // Refused: empty, five groups, seven groups, a missing separator, a non-hex digit and spaces as
  // separators.
  for (const char* bad : {"", "00:11:32:0A:0B", "00:11:32:0A:0B:0C:0D", "001132:0A:0B:0C",
                          "00:11:32:0A:0B:0G", "00 11 32 0A 0B 0C"})
    EXPECT_FALSE(m_kernel.WakeOnLan(bad)) << bad;
  // The scan serves as a marker. The queue must hold the dashed wake and then the scan, with
  // nothing sent for the refused texts in between.
  ASSERT_TRUE(m_kernel.Scan());
  auto next = m_service.NextTask();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->dwKind, ipc::kTaskWakeOnLan) << "the second, dashed form";
  next = m_service.NextTask();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->dwKind, ipc::kTaskScan) << "nothing was sent for the refused texts";
}

TEST_F(KernelTest, EndInitializationSendsTheNotice) {
  Add({kAlpha});
  ASSERT_TRUE(m_kernel.EndInitialization(0));
  auto task = m_service.NextTaskOfKind(ipc::kTaskInitNotice);
  ASSERT_TRUE(task);
  const T_NAS_INFO sent = TaskInfo(*task);
  EXPECT_EQ(sent.byCommand, kNasCmdAnswer);
  EXPECT_EQ(sent.dwUpdateMask, kNasUpdInit);
  // The test expects this nResult from EndInitialization.
  EXPECT_EQ(sent.nResult, 5571);
}

TEST_F(KernelTest, InvalidIndexesAreRefused) {
  Add({kAlpha});
  // Minus one, one past the end and far past the end. The getters fall back to "", -1, zero counts
  // or an unknown status.
  for (int index : {-1, 1, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(m_kernel.Login(index, "admin", "pw"));
    EXPECT_FALSE(m_kernel.PowerAction(index, 1, "admin", "pw"));
    EXPECT_FALSE(m_kernel.EndInitialization(index));
    EXPECT_FALSE(m_kernel.BeginConfig(index, "admin", "pw"));
    EXPECT_EQ(m_kernel.GetString(index, kNasFieldServerName), "");
    EXPECT_EQ(m_kernel.GetValue(index, kNasFieldInitialized), -1);
    EXPECT_EQ(m_kernel.GetInterfaceCount(index, 0), 0);
    EXPECT_EQ(m_kernel.GetInterfaceString(index, 0, kNetifFieldIp, 0), "");
    EXPECT_EQ(m_kernel.GetInterfaceValue(index, 0, kNetifFieldKind, 0), -1);
    EXPECT_EQ(m_kernel.GetDiskCount(index), 0);
    EXPECT_EQ(m_kernel.GetDiskString(index, 0, 0), "");
    EXPECT_EQ(m_kernel.GetDiskValue(index, 0, 1), -1);
    EXPECT_EQ(m_kernel.GetStatus(index), kNasStatusUnknown);
    EXPECT_EQ(m_kernel.GetWebAddress(index), "");
  }
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);
  EXPECT_FALSE(m_kernel.ApplyConfig()) << "nothing staged";
  // The scan serves as a marker again. If any refused request had been sent, it would come out of
  // the queue before the scan.
  ASSERT_TRUE(m_kernel.Scan());
  auto next = m_service.NextTask();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->dwKind, ipc::kTaskScan) << "no refused request reached the service";
}

TEST_F(KernelTest, ConfigFieldsSetTheirFieldAndMaskBits) {
  Add({kAlpha});
  // SetConfigField is refused until BeginConfig has staged a record.
  EXPECT_FALSE(m_kernel.SetConfigField(kNasFieldServerName, "x", 0)) << "nothing staged";
  // Each row gives a field code, then its text, or its value for numeric fields, then the mask
  // bits that setting it must add, and then a check on the staged record. Rows with 0 bits change
  // no mask bit.
  const struct {
    int field;
    const char* text;
    int value;
    uint32_t bits;
    std::function<bool(const T_NAS_INFO&)> check;
  } cases[] = {
      {0, "root", 0, 0, [](auto& i) { return !std::strcmp(i.szUser, "root"); }},
      {1, "pw2", 0, 0, [](auto& i) { return !std::strcmp(i.szPassword, "pw2"); }},
      {2, "new pw", 0, 0x20, [](auto& i) { return !std::strcmp(i.szNewPassword, "new pw"); }},
      {3, "office", 0, 0x02, [](auto& i) { return !std::strcmp(i.szServerName, "office"); }},
      {4, "t6", 0, 0, [](auto& i) { return !std::strcmp(i.szText6, "t6"); }},
      {6, "030709052013.04", 0, 0x08, [](auto& i) { return !std::strcmp(i.szDateTime, "030709052013.04"); }},
      {7, "Taipei", 0, 0x04, [](auto& i) { return !std::strcmp(i.szTimeZone, "Taipei"); }},
      {9, "192.168.1.2", 0, 0x200, [](auto& i) { return i.dwDns[0] == Ipv4Word("192.168.1.2"); }},
      {10, "bad", 0, 0x200, [](auto& i) { return i.dwDns[1] == 0xFFFFFFFFu; }},
      {11, "pool.ntp.org", 0, 0, [](auto& i) { return !std::strcmp(i.szNtpServer, "pool.ntp.org"); }},
      {13, "LAN2", 0, 0x180, [](auto& i) { return !std::strcmp(i.szGwNetif, "LAN2"); }},
      {19, "", 2, 0x180, [](auto& i) { return i.byLinkAggr == 2; }},
      {20, "", 3, 0x180, [](auto& i) { return i.byNetifCount == 3; }},
      {21, "", 1, 0x800, [](auto& i) { return i.byTimeMode == 1; }},
      {22, "", 2, 0, [](auto& i) { return i.byNtpInterval == 2; }},
      {23, "", 8, 0x400, [](auto& i) { return i.byDateFormat == 8; }},
      {24, "", 1, 0x400, [](auto& i) { return i.byTimeFormat == 1; }},
      {25, "", 1, 0x2000, [](auto& i) { return i.byInitialized == 1; }},
      {26, "", 5, 0x4000, [](auto& i) { return i.byRaidLevel == 5; }},
      {27, "", 16, 0, [](auto& i) { return i.bySelDiskCount == 16; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Staging restarts from the listed record each time, so every row is compared against a fresh
    // `before`. BeginConfig's credentials become the staged user and password.
    ASSERT_TRUE(m_kernel.BeginConfig(0, "admin", "pw"));
    T_NAS_INFO before;
    ASSERT_TRUE(m_kernel.GetStagedConfig(before));
    EXPECT_STREQ(before.szUser, "admin");
    EXPECT_STREQ(before.szPassword, "pw");
    ASSERT_TRUE(m_kernel.SetConfigField(c.field, c.text, c.value));
    T_NAS_INFO after;
    ASSERT_TRUE(m_kernel.GetStagedConfig(after));
    EXPECT_TRUE(c.check(after));
    EXPECT_EQ(after.dwUpdateMask, before.dwUpdateMask | c.bits);
  }
  // Codes that are read-only, or that have no field, are refused.
  for (int field : {-1, 5, 8, 12, 14, 15, 16, 17, 18, 28, 29, 30, 31})
    EXPECT_FALSE(m_kernel.SetConfigField(field, "x", 1)) << field;
  // 17 selected disks exceeds the 16 slots, and 8 interfaces is refused as more than the entries
  // hold.
  EXPECT_FALSE(m_kernel.SetConfigField(27, "", 17)) << "more selected disks than slots";
  EXPECT_FALSE(m_kernel.SetConfigField(20, "", 8)) << "more interfaces than entries";

  // A server name is cut to its field at a character boundary.
  ASSERT_TRUE(m_kernel.SetConfigField(3, std::string(31, 'n') + "\xC3\xA9", 0));
  T_NAS_INFO staged;
  ASSERT_TRUE(m_kernel.GetStagedConfig(staged));
  EXPECT_EQ(std::string(staged.szServerName), std::string(31, 'n'));

  // Slots 0 to 15 are accepted, while 16 and -1 are refused.
  EXPECT_TRUE(m_kernel.SetConfigDisk(15, 3));
  EXPECT_FALSE(m_kernel.SetConfigDisk(16, 3));
  EXPECT_FALSE(m_kernel.SetConfigDisk(-1, 3));
  T_NAS_INFO disks;
  ASSERT_TRUE(m_kernel.GetStagedConfig(disks));
  EXPECT_EQ(disks.bySelDisk[15], 3);
  // Every byte before bySelDisk matches the record staged before the disk was set.
  EXPECT_EQ(std::memcmp(&disks, &staged, offsetof(T_NAS_INFO, bySelDisk)), 0) << "only the disk changed";
}

TEST_F(KernelTest, InterfacesAreStagedFromTheListedRecord) {
  T_NAS_INFO big = test::SampleNasInfo(kNasCmdAnnounce);
  Add({big});
  ASSERT_TRUE(m_kernel.BeginConfig(0, "admin", "pw"));
  EXPECT_FALSE(m_kernel.SetConfigInterfaceField(kNetifFieldIp, "10.0.0.9", 0)) << "no entry selected";
  // The arguments are (entry, number, type). LAN number 9 does not exist, and entry 7 is outside
  // the entries that can be staged.
  EXPECT_FALSE(m_kernel.SelectConfigInterface(0, 9, kNetifTypeLan)) << "no such interface";
  EXPECT_FALSE(m_kernel.SelectConfigInterface(7, 0, kNetifTypeLan)) << "no such position";
  // LAGG number 5 sits at position 5; stage it as entry 0.
  ASSERT_TRUE(m_kernel.SelectConfigInterface(0, 5, kNetifTypeLagg));
  // Field codes 0, 1, 2 and 6 take text, and 8 to 11 take values. The flags check below shows how
  // those values land.
  const struct {
    int field;
    const char* text;
    int value;
  } sets[] = {
      {0, "10.0.0.9", 0}, {1, "255.255.0.0", 0}, {2, "10.0.0.1", 0}, {6, "LAGG9xyz", 0}, {8, "", 0x102},
      {9, "", 2},         {10, "", 0x37},        {11, "", 6}};
  for (const auto& s : sets)
    EXPECT_TRUE(m_kernel.SetConfigInterfaceField(s.field, s.text, s.value)) << s.field;
  for (int field : {3, 4, 5, 7, 12, -1})
    EXPECT_FALSE(m_kernel.SetConfigInterfaceField(field, "x", 1)) << field;
  // EndConfigInterface deselects the entry, so further interface fields are refused.
  m_kernel.EndConfigInterface();
  EXPECT_FALSE(m_kernel.SetConfigInterfaceField(kNetifFieldIp, "10.0.0.8", 0));

  T_NAS_INFO staged;
  ASSERT_TRUE(m_kernel.GetStagedConfig(staged));
  const T_NAS_NETIF& e = staged.tNetif[0];
  EXPECT_EQ(e.dwIpAddr, Ipv4Word("10.0.0.9"));
  EXPECT_EQ(e.dwNetmask, Ipv4Word("255.255.0.0"));
  EXPECT_EQ(e.dwGateway, Ipv4Word("10.0.0.1"));
  // Fields that were not set are copied from the selected LAGG entry at position 5.
  EXPECT_EQ(e.dwCurIpAddr, big.tNetif[5].dwCurIpAddr) << "copied from the LAGG entry";
  // "LAGG9xyz" is cut to seven characters.
  EXPECT_STREQ(e.szName, "LAGG9xy");
  EXPECT_STREQ(e.szMac, "00:11:32:AB:CD:05");
  // The LAGG entry's other flag bits are kept. The set fields replace bits 8-9 with 2, the low
  // byte with 0x72 and the four bits from bit 26 with 6; the values 0x102 and 0x37 land only
  // partly, as 2 and 7.
  const uint32_t expected =
      (big.tNetif[5].dwFlags & ~(0x3u << 8 | 0xFFu | 0xFu << 26)) | 2u << 8 | 2u | 7u << 4 | 6u << 26;
  EXPECT_EQ(e.dwFlags, expected);
  // Staging an interface adds the 0x180 mask bits.
  EXPECT_EQ(staged.dwUpdateMask & 0x180u, 0x180u);
}

TEST_F(KernelTest, ApplyConfigSendsAChangeOrAnInitialisation) {
  Add({kAlpha, kBravo});
  // A change: kind 4; the pending state ends with the server's Updated.
  ASSERT_TRUE(m_kernel.BeginConfig(0, "admin", "pw"));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldServerName, "aardvark", 0));
  ASSERT_TRUE(m_kernel.ApplyConfig());
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingConfig);
  auto task = m_service.NextTaskOfKind(ipc::kTaskConfig);
  ASSERT_TRUE(task);
  T_NAS_INFO sent = TaskInfo(*task);
  EXPECT_EQ(sent.byCommand, kNasCmdRequest);
  EXPECT_EQ(sent.dwUpdateMask, kNasUpdName);
  EXPECT_STREQ(sent.szServerName, "aardvark");
  EXPECT_STREQ(sent.szClientIp, "127.0.0.1");
  // An Updated for another server does not end the pending config. Only an Updated or an Update
  // fail for the staged server does.
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasUpdated, kBravo));  // another server
  Sync();
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingConfig);
  T_NAS_INFO taken = kAlpha;
  CopyTextField(taken.szServerName, "aardvark");
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasUpdated, taken));
  ASSERT_TRUE(m_log.WaitNas(kNasEventUpdated, kAlpha.szHostId));
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);
  T_NAS_INFO none;
  // Once the staged server confirms, the staged record is dropped as well.
  EXPECT_FALSE(m_kernel.GetStagedConfig(none)) << "the confirmed record is no longer staged";

  // Update fail ends it too.
  ASSERT_TRUE(m_kernel.BeginConfig(1, "admin", "pw"));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldDns1, "10.0.0.53", 0));
  ASSERT_TRUE(m_kernel.ApplyConfig());
  ASSERT_TRUE(m_service.NextTaskOfKind(ipc::kTaskConfig));
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasUpdateFail, kBravo));
  ASSERT_TRUE(m_log.WaitNas(kNasEventUpdateFail, kBravo.szHostId));
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);

  // An initialisation: kind 7; progress reaches the init callback; a failure ends it.
  ASSERT_TRUE(m_kernel.BeginConfig(1, "admin", "pw"));
  // Setting the initialised field to 1 turns ApplyConfig's request into an initialisation task
  // rather than a change.
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldInitialized, "", 1));
  ASSERT_TRUE(m_kernel.SetConfigField(kNasFieldNewPassword, "pw2", 0));
  ASSERT_TRUE(m_kernel.ApplyConfig());
  task = m_service.NextTaskOfKind(ipc::kTaskInit);
  ASSERT_TRUE(task);
  sent = TaskInfo(*task);
  EXPECT_EQ(sent.dwUpdateMask, kNasUpdInit | kNasUpdPassword);
  T_NAS_INFO progress = kBravo;
  progress.byCommand = kNasCmdAnswer;
  const struct {
    uint32_t code, mask;
  } reports[] = {{0, 0x2000}, {4, 0x4000}, {3, 0x4000}, {3, 0x20}, {2, 0x100}};
  for (const auto& r : reports) {
    progress.dwUpdateMask = r.mask;
    ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackInit, r.code, progress));
  }
  ASSERT_TRUE(m_log.WaitInits(5));
  {
    std::lock_guard g(m_log.lock);
    EXPECT_EQ(m_log.inits, (std::vector<std::pair<int, int>>{{0, 0}, {4, 0}, {3, 1}, {3, 2}, {2, 3}}));
  }
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);
}

TEST_F(KernelTest, NameAndPasswordAreStagedOneWayForBothConsoles) {
  Add({kAlpha, kBravo});
  // Servers are staged by host id. An unlisted host id and an empty one are refused.
  EXPECT_FALSE(BeginConfigOf(m_kernel, "00:11:32:00:00:09", "admin", "pw")) << "not listed";
  EXPECT_FALSE(BeginConfigOf(m_kernel, "", "admin", "pw"));
  ASSERT_TRUE(BeginConfigOf(m_kernel, kBravo.szHostId, "admin", "pw"));
  T_NAS_INFO before;
  ASSERT_TRUE(m_kernel.GetStagedConfig(before));
  EXPECT_STREQ(before.szHostId, kBravo.szHostId);

  // What would change nothing, or is not a confirmed password, stages nothing.
  EXPECT_FALSE(StageServerName(m_kernel, "bravo")) << "the current name";
  EXPECT_FALSE(StageServerName(m_kernel, ""));
  // The first two are empty, and the last two differ from the confirmation (the last only in
  // case). None of them stages anything.
  const std::pair<const char*, const char*> unconfirmed[] = {
      {"", ""}, {"new", ""}, {"", "new"}, {"new", "New"}};
  for (const auto& [password, confirm] : unconfirmed)
    EXPECT_FALSE(StageNewPassword(m_kernel, password, confirm)) << password << "/" << confirm;
  T_NAS_INFO unchanged;
  ASSERT_TRUE(m_kernel.GetStagedConfig(unchanged));
  // The whole record is compared byte for byte, so a refused stage has not touched even the mask.
  EXPECT_EQ(std::memcmp(&unchanged, &before, sizeof before), 0);

  // Both changes go in one request.
  EXPECT_TRUE(StageServerName(m_kernel, "bravo-2"));
  EXPECT_TRUE(StageNewPassword(m_kernel, "new pw!", "new pw!"));
  ASSERT_TRUE(m_kernel.ApplyConfig());
  const auto task = m_service.NextTaskOfKind(ipc::kTaskConfig);
  ASSERT_TRUE(task);
  const T_NAS_INFO sent = TaskInfo(*task);
  // Both changes are in a single task, with both mask bits added to the staged mask.
  EXPECT_EQ(sent.dwUpdateMask, before.dwUpdateMask | kNasUpdName | kNasUpdPassword);
  EXPECT_STREQ(sent.szHostId, kBravo.szHostId);
  EXPECT_STREQ(sent.szServerName, "bravo-2");
  EXPECT_STREQ(sent.szNewPassword, "new pw!");
  EXPECT_STREQ(sent.szUser, "admin");
  EXPECT_STREQ(sent.szPassword, "pw");
}

TEST_F(KernelTest, NetworkAndTimeAreStagedOnlyWhereTheyDiffer) {
  Add({kBravo});
  ASSERT_TRUE(BeginConfigOf(m_kernel, kBravo.szHostId, "admin", "pw"));
  T_NAS_INFO before;
  ASSERT_TRUE(m_kernel.GetStagedConfig(before));
  // The server has no DNS (0.0.0.0): blank is no change, and is sent as 0.0.0.0, never as the
  // unparsable 255.255.255.255.
  EXPECT_FALSE(StageDns(m_kernel, 0, ""));
  EXPECT_FALSE(StageDns(m_kernel, 1, "0.0.0.0"));
  // Bravo's mode is 0, and mode 4 is refused.
  EXPECT_FALSE(StageLinkAggregation(m_kernel, 0)) << "the server's mode";
  EXPECT_FALSE(StageLinkAggregation(m_kernel, 4));
  // Passing the server's own formats is no change.
  EXPECT_FALSE(StageDateTimeFormats(m_kernel, before.byDateFormat, before.byTimeFormat));
  EXPECT_FALSE(StageTimeZone(m_kernel, ""));
  T_NETIF_SETTING bond;
  bond.nType = kNetifTypeLagg;
  // Bravo, built by SmallNas, has only a LAN entry, so there is no bond to stage.
  EXPECT_FALSE(StageNetifSlot(m_kernel, 0, bond)) << "the server has no bond";
  T_NAS_INFO unchanged;
  ASSERT_TRUE(m_kernel.GetStagedConfig(unchanged));
  EXPECT_EQ(std::memcmp(&unchanged, &before, sizeof before), 0);

  EXPECT_TRUE(StageDns(m_kernel, 1, "10.0.0.53"));
  EXPECT_TRUE(StageLinkAggregation(m_kernel, 2));
  T_NETIF_SETTING lan;
  // bAutomatic = false puts 0 in bits 8-9 of the staged flags, as the check below shows.
  lan.bAutomatic = false;
  lan.strAddress = "192.168.1.10";
  lan.strNetmask = "255.255.255.0";
  lan.strGateway = "192.168.1.1";
  EXPECT_TRUE(StageNetifSlot(m_kernel, 0, lan));
  EXPECT_TRUE(StageNetifCount(m_kernel, 1));
  // A format of -1 leaves the time format as the server has it.
  EXPECT_TRUE(StageDateTimeFormats(m_kernel, 8, -1));
  EXPECT_TRUE(StageManualTime(m_kernel, "030709052013.04"));
  T_NAS_INFO staged;
  ASSERT_TRUE(m_kernel.GetStagedConfig(staged));
  // Each accepted stage adds only its own bits to the server's mask, and the link aggregation and
  // the slot add both interface bits.
  EXPECT_EQ(staged.dwUpdateMask, before.dwUpdateMask | kNasUpdDns | kNasUpdNetif | kNasUpdNetif2 |
                                     kNasUpdFormats | kNasUpdTimemode | kNasUpdDatetime);
  EXPECT_EQ(staged.dwDns[0], before.dwDns[0]);
  EXPECT_EQ(staged.dwDns[1], Ipv4Word("10.0.0.53"));
  EXPECT_EQ(staged.byLinkAggr, 2);
  // Mode 2's default route is the second bond, which the server makes with the mode.
  EXPECT_STREQ(staged.szGwNetif, "LAGG2");
  EXPECT_EQ(staged.byNetifCount, 1);
  EXPECT_EQ(staged.tNetif[0].dwIpAddr, Ipv4Word("192.168.1.10"));
  EXPECT_EQ((staged.tNetif[0].dwFlags >> 8) & 3, 0u);
  EXPECT_EQ(staged.byDateFormat, 8);
  EXPECT_EQ(staged.byTimeFormat, before.byTimeFormat);
  EXPECT_EQ(staged.byTimeMode, 0);
  EXPECT_STREQ(staged.szDateTime, "030709052013.04");
  // In these cases, mode 1 is offered for 2 of something, mode 2 is not offered for 3, and mode 3
  // is offered for 4.
  EXPECT_TRUE(IsLinkAggrOffered(1, 2) && !IsLinkAggrOffered(2, 3) && IsLinkAggrOffered(3, 4));
}

// Server names accept letters, digits and '-'. Passwords also accept spaces and symbols such as
// ~!@#$%^&*, but not '.' or parentheses. Both refuse empty text, text over 32 bytes and bytes
// outside ASCII.
TEST(ConfigStagingTest, NamesAndPasswordsFollowTheirCharacterSets) {
  const struct {
    std::string text;
    bool name, password;
  } cases[] = {
      {"Office-NAS2", true, false},         {"Office2", true, true},   {std::string(32, 'a'), true, true},
      {std::string(33, 'a'), false, false}, {"", false, false},        {"two words", false, true},
      {"~!@#$%^&*", false, true},           {"dot.ted", false, false}, {"pass(word)", false, false},
      {"caf\xC3\xA9", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsServerNameText(c.text), c.name) << c.text;
    EXPECT_EQ(IsPasswordText(c.text), c.password) << c.text;
  }
}

TEST_F(KernelTest, AFailedWriteIsReportedAndLeavesNothingPending) {
  Add({kAlpha});
  ASSERT_TRUE(m_kernel.BeginConfig(0, "admin", "pw"));
  // BeginConfig alone adds no mask bit, so ApplyConfig has nothing to send and returns false
  // without setting a pending state.
  EXPECT_FALSE(m_kernel.ApplyConfig()) << "a request without a mask bit cannot be built";
  EXPECT_EQ(m_kernel.GetPendingState(), kNasPendingNone);
  T_NAS_INFO staged;
  EXPECT_TRUE(m_kernel.GetStagedConfig(staged)) << "the record stays staged";
}

// A service that goes away is reported once per connection, after the records it sent before;
// the kernel stays usable and connects to the next service.
TEST_F(KernelTest, ServiceGoneIsReportedOnceAndTheNextOneConnects) {
  // Counts service-lost reports and records how many NAS events were logged at the time. The count
  // is taken under the log's lock, so it agrees with OnNas.
  struct Lost {
    EventLog* log;
    std::atomic<int> count{0};
    std::atomic<int> eventsBefore{-1};
    static void On(void* p) {
      auto* l = static_cast<Lost*>(p);
      std::lock_guard g(l->log->lock);
      l->eventsBefore = static_cast<int>(l->log->nas.size());
      ++l->count;
    }
  } lost{&m_log};
  m_kernel.SetServiceLostCallback(&Lost::On, &lost);
  Add({kAlpha});
  // Bravo is sent without a Sync, right before Close. The loss must still be reported after
  // bravo's event.
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasAdded, kBravo));
  m_service.Close();
  // Polls for up to 5 s.
  for (int i = 0; i < 250 && lost.count == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(lost.count, 1);
  EXPECT_EQ(lost.eventsBefore, 3) << "alpha, the marker and bravo came first";
  EXPECT_FALSE(m_kernel.IsConnected());
  EXPECT_FALSE(m_kernel.GetConnectError().empty());
  // After the loss, Scan is refused and the list is emptied.
  EXPECT_FALSE(m_kernel.Scan());
  EXPECT_EQ(m_kernel.GetCount(), 0);
  // Waits 200 ms to make sure a second report does not follow for the same connection.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(lost.count, 1);

  test::TempDir elsewhere;  // the first stand-in keeps its sockets
  test::ScopedEnv runtime("QUORVIX_RUNTIME_DIR", elsewhere.path());
  // The first service still owns its sockets, so the second opens in a new directory named by the
  // replaced variable.
  FakeService next(elsewhere.path());
  ASSERT_TRUE(next.opened());
  // DisconnectService is called first, and ConnectService then reads the variable again and sends
  // a new hello.
  m_kernel.DisconnectService();
  ASSERT_TRUE(m_kernel.ConnectService()) << m_kernel.GetConnectError();
  ASSERT_TRUE(next.NextTaskOfKind(ipc::kTaskHello));
  EXPECT_TRUE(m_kernel.Scan());
  next.Close();
  for (int i = 0; i < 250 && lost.count < 2; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(lost.count, 2);
  // A goodbye of the console's own is no loss.
  m_kernel.Uninitialize();
  EXPECT_EQ(lost.count, 2);
}

TEST_F(KernelTest, CallbacksMayCallTheKernelAndUnregisteringWaitsForThem) {
  Add({kAlpha});
  struct Slow {
    CNasKernel* kernel;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> count{-1};
    static void On(void* p, int event, const std::string&) {
      auto* s = static_cast<Slow*>(p);
      if (event != kNasEventUpdated) return;
      // Calls the kernel from inside the callback, and then sleeps 300 ms while SetNasInfoCallback
      // is called from the test thread.
      s->count = s->kernel->GetCount();  // the lock is not held during callbacks
      s->entered = true;
      std::this_thread::sleep_for(300ms);
      s->finished = true;
    }
  } slow{&m_kernel};
  m_kernel.SetNasInfoCallback(&Slow::On, &slow);
  ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasUpdated, kAlpha));
  while (!slow.entered) std::this_thread::sleep_for(1ms);
  m_kernel.SetNasInfoCallback(nullptr, nullptr);
  EXPECT_TRUE(slow.finished) << "unregistering returned while the callback still ran";
  // The count is 1, so alpha was still listed when its Updated was handled.
  EXPECT_EQ(slow.count, 1);
}

// Readers, a stager and the GUI's selection work on the kernel while the service reports a busy
// fleet. Run under the thread sanitizer; the list must stay in name order without duplicates.
TEST_F(KernelTest, OperationsAreSafeWhileEventsArrive) {
  constexpr int kServers = 40;
  std::vector<T_NAS_INFO> fleet;
  for (int i = 0; i < kServers; ++i) {
    char host[20], name[20];
    std::snprintf(host, sizeof host, "00:11:32:00:01:%02X", i);
    // 7 and 40 share no factor, so every name from nas-00 to nas-39 is used once, out of host
    // order: i = 1 gives nas-07 and i = 6 gives nas-02.
    std::snprintf(name, sizeof name, "nas-%02d", (i * 7) % kServers);
    fleet.push_back(SmallNas(host, name, "127.0.0.9"));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> snapshots{0};
  std::atomic<bool> ordered{true};
  auto reader = [&] {
    while (!stop) {
      // Only the snapshot's order is checked. The indexed reads below may meet a list that is
      // changing, and their results are ignored.
      const auto all = m_kernel.GetAllNas();
      for (std::size_t i = 1; i < all.size(); ++i)
        if (std::strcmp(all[i - 1].tInfo.szServerName, all[i].tInfo.szServerName) > 0) ordered = false;
      for (int i = 0; i < m_kernel.GetCount(); ++i) {
        (void)m_kernel.GetString(i, kNasFieldServerName);
        (void)m_kernel.GetInterfaceString(i, 0, kNetifFieldDisplayName, kNetifTypeLan);
        (void)m_kernel.GetStatus(i);
        (void)m_kernel.GetWebAddress(i);
      }
      (void)m_kernel.GetSelectedIndex();
      ++snapshots;
    }
  };
  auto stager = [&] {
    for (int n = 0; !stop; ++n) {
      // BeginConfig may fail when index 0 is missing, and the staging steps are then skipped.
      if (m_kernel.BeginConfig(0, "admin", "pw")) {
        m_kernel.SetConfigField(kNasFieldServerName, "x", 0);
        m_kernel.SelectConfigInterface(0, 0, kNetifTypeLan);
        m_kernel.SetConfigInterfaceField(kNetifFieldIp, "10.0.0.1", 0);
      }
      m_kernel.SetSelectedHostId(fleet[static_cast<std::size_t>(n % kServers)].szHostId);
      std::this_thread::yield();
    }
  };
  std::thread r1(reader), r2(reader), s(stager);
  // Each round adds all 40 servers, renames each one with a status update, and removes those at
  // even positions.
  for (int round = 0; round < 5; ++round) {
    for (const auto& server : fleet)
      ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasAdded, server));
    // `server` is a copy, so each round renames from the original name and the names never grow.
    for (auto server : fleet) {
      CopyTextField(server.szServerName, ("renamed-" + std::string(server.szServerName)).c_str());
      ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasUpdated, server));
      ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasStatusUpdated, server, ipc::kWebNoAnswer));
    }
    for (std::size_t i = 0; i < fleet.size(); i += 2)
      ASSERT_TRUE(m_service.SendNas(ipc::kFeedbackNas, ipc::kNasRemoved, fleet[i]));
  }
  // Every record has been handled before the threads stop.
  Sync();
  stop = true;
  r1.join();
  r2.join();
  s.join();
  EXPECT_TRUE(ordered);
  EXPECT_GT(snapshots.load(), 0);
  // The 20 servers at odd positions remain after the last round's removals.
  EXPECT_EQ(m_kernel.GetCount(), kServers / 2);
  std::set<std::string> hosts;
  for (const auto& c : m_kernel.GetAllNas()) hosts.insert(c.tInfo.szHostId);
  EXPECT_EQ(hosts.size(), static_cast<std::size_t>(kServers / 2)) << "no server listed twice";
}

// --- Connecting --------------------------------------------------------------------------------

class ConnectTest : public testing::Test {
 protected:
  // Only the runtime directory is set here. Each test sets the second variable itself.
  ConnectTest() : m_runtime("QUORVIX_RUNTIME_DIR", m_dir.path()) {}
  test::TempDir m_dir;
  test::ScopedEnv m_runtime;
};

TEST_F(ConnectTest, AWrongFirstOrSecondRecordStopsCleanly) {
  const ipc::T_NAS_FEEDBACK keepAlive = ipc::MakeFeedback(ipc::kFeedbackControl, ipc::kControlKeepAlive);
  for (int spoiled = 0; spoiled < 2; ++spoiled) {
    SCOPED_TRACE(spoiled == 0 ? "greeting" : "confirmation");
    test::ScopedEnv beaconry("QUORVIX_BEACONRY", m_dir / "no-service-here");
    FakeService::Options options;
    (spoiled == 0 ? options.greeting : options.confirmation) = keepAlive;
    FakeService service(m_dir.path(), options);
    CNasKernel kernel(Quick());
    EXPECT_TRUE(kernel.Initialize("unit")) << "Initialize always reports success";
    EXPECT_FALSE(kernel.IsConnected());
    EXPECT_FALSE(kernel.GetConnectError().empty());
    // A bad greeting leaves the pairing to time out in Serve before it waits for the close. A bad
    // confirmation leaves the kernel to close the paired request connection.
    EXPECT_TRUE(service.WaitConsoleGone(8s)) << "the kernel keeps nothing open";
    EXPECT_FALSE(service.NextTask(200ms)) << "no hello without both control records";
    EXPECT_FALSE(kernel.Scan());
    // Serve accepts only one connection, so 1 shows that the kernel did connect once.
    EXPECT_EQ(service.Accepted(), 1);
  }
}

// Closing the console ends the attempts at once, and none is made afterwards.
TEST_F(ConnectTest, AbortEndsTheAttemptsAtOnce) {
  test::ScopedEnv beaconry("QUORVIX_BEACONRY", m_dir / "no-service-here");
  // Default timing, with no service and a launcher path that does not exist.
  CNasKernel kernel;  // the console's own pattern: nine attempts a second apart
  const auto start = std::chrono::steady_clock::now();
  // Initialize blocks through its attempts, so it runs on another thread while this one aborts.
  std::thread connecting([&] { kernel.Initialize("unit"); });
  std::this_thread::sleep_for(300ms);
  kernel.AbortConnect();
  connecting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_FALSE(kernel.IsConnected());
  // The error text names the closing as the reason.
  EXPECT_NE(kernel.GetConnectError().find("closing"), std::string::npos) << kernel.GetConnectError();

  // Even with a service there now.
  FakeService service(m_dir.path());
  ASSERT_TRUE(service.opened());
  // After the abort, ConnectService refuses without connecting at all, so the service accepts
  // nothing.
  EXPECT_FALSE(kernel.ConnectService());
  EXPECT_EQ(service.Accepted(), 0);
  kernel.Uninitialize();
}

// No service: launched before the first attempt and after each of three failed rounds of three
// attempts 1 s apart, then given up; the kernel stays usable and empty. Takes about 9 s.
TEST_F(ConnectTest, NoServiceGivesUpAfterNineAttempts) {
  const std::string launches = m_dir / "launches";
  const std::string script = m_dir / "fake-beaconry";
  {
    std::ofstream out(script);
    // The script appends one line per launch. The number of lines counts how many times the
    // launcher was started.
    out << "#!/bin/sh\necho launched >> '" << launches << "'\n";
  }
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  test::ScopedEnv beaconry("QUORVIX_BEACONRY", script);

  CNasKernel kernel;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(kernel.Initialize("unit"));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(kernel.IsConnected());
  // Nine attempts, 1 s apart, take at least 9 s.
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 15s);

  int lines = 0;
  // The launcher may still be writing, so the file is read again for up to 2 s until four lines
  // appear.
  for (int i = 0; i < 100; ++i) {
    std::ifstream in(launches);
    std::string line;
    lines = 0;
    while (std::getline(in, line)) ++lines;
    if (lines >= 4) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(lines, 4);

  EXPECT_EQ(kernel.GetCount(), 0);
  EXPECT_FALSE(kernel.Scan());
  EXPECT_FALSE(kernel.WakeOnLan("00:11:32:0A:0B:0C"));
  EXPECT_EQ(kernel.GetSelectedIndex(), -1);
  EXPECT_EQ(kernel.GetPendingState(), kNasPendingNone);
  kernel.Uninitialize();
}

// A console whose handlers fall behind stops reading once kMaxQueuedFeedback records wait: the
// service keeps the rest (and coalesces them) instead of this process's memory. Nothing is lost.
TEST(ServiceLinkTest, AConsoleBehindStopsReadingAndLosesNothing) {
  test::TempDir dir;
  test::ScopedEnv runtime("QUORVIX_RUNTIME_DIR", dir.path());
  test::FakeService service(dir.path());
  ASSERT_TRUE(service.opened());
  std::mutex lock;
  std::condition_variable changed;
  // The handler blocks until bRelease is set, so records pile up inside the link.
  bool bRelease = false;
  std::vector<std::uint32_t> handled;
  CServiceLink link(Quick());
  ASSERT_TRUE(link.Connect(
      "unit",
      [&](const ipc::T_NAS_FEEDBACK& record) {
        std::unique_lock l(lock);
        changed.wait(l, [&] { return bRelease; });
        handled.push_back(record.dwCode);
        changed.notify_all();
      },
      [] {}))
      << link.LastError();
  std::uint32_t nWritten = 0;
  // Each record carries its number as the code, which lets the order be checked later. Writing
  // stops at the first one that cannot be written within 300 ms.
  while (nWritten < 5000 && service.TrySend(ipc::MakeFeedback(ipc::kFeedbackControl, nWritten), 300ms))
    ++nWritten;
  // The queue, the record in the handler's hands and what the socket holds; never all 5000.
  EXPECT_GT(nWritten, kMaxQueuedFeedback);
  EXPECT_LT(nWritten, kMaxQueuedFeedback + 400);
  {
    std::unique_lock l(lock);
    bRelease = true;
    changed.notify_all();
  }
  // Once released, the writes that failed so far are resent, and the test carries on until record
  // 1999, waiting up to 5 s each time.
  while (nWritten < 2000)
    ASSERT_TRUE(service.TrySend(ipc::MakeFeedback(ipc::kFeedbackControl, nWritten++), 5000ms));
  {
    std::unique_lock l(lock);
    ASSERT_TRUE(changed.wait_for(l, 10s, [&] { return handled.size() >= 2000; }));
  }
  // The first 2000 handled codes are 0 to 1999 in order, so no record was dropped, repeated or
  // reordered.
  for (std::uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(handled[i], i);
  link.Disconnect();
}

}  // namespace
}  // namespace quorvix
