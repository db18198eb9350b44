// SPDX-License-Identifier: GPL-3.0-or-later
// The message pipe between the service and its consoles: the handshake, record checks,
// pairing by process id, refusals (other users, unexpected or surplus connections), and
// the console's retry plan.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "ipc/pipeclient.h"
#include "ipc/pipeserver.h"
#include "platform/msgsocket.h"
#include "tests/support/tempdir.h"

namespace quorvix::ipc {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

RetryPlan Patient() {
  RetryPlan plan;
  plan.attempts = 100;
  plan.delay = 20ms;
  return plan;
}

// The service's side of the handshake for one console, as the client thread does it.
int Greet(PipeServer& server, PipeConnection& notification, PipeConnection& request) {
  if (int rc = server.ExpectRequest(notification.pid()); rc != 0) return rc;
  if (int rc = notification.WriteFeedback(MakeFeedback(kFeedbackControl, kControlGreeting), 2000); rc != 0) {
    server.CancelRequest(notification.pid());
    return rc;
  }
  if (int rc = server.WaitRequest(notification.pid(), request, 5s); rc != 0) return rc;
  return notification.WriteFeedback(MakeFeedback(kFeedbackControl, kControlRequestConnected), 2000);
}

// The console's side: both connections, the two control records, then the hello.
int Connect(const std::string& dir, PipeConnection& notification, PipeConnection& request) {
  if (int rc = ConnectNotification(dir, Patient(), notification); rc != 0) return rc;
  T_NAS_FEEDBACK record;
  if (int rc = notification.ReadFeedback(record, 5000); rc != 0) return rc;
  if (record.dwKind != kFeedbackControl || record.dwCode != kControlGreeting) return -EPROTO;
  if (int rc = ConnectRequest(dir, Patient(), request); rc != 0) return rc;
  if (int rc = notification.ReadFeedback(record, 5000); rc != 0) return rc;
  if (record.dwKind != kFeedbackControl || record.dwCode != kControlRequestConnected) return -EPROTO;
  T_NAS_TASK hello = MakeTask(kTaskHello, ::getpid());
  SetHelloTitleUtf8(hello, "QUORVIX Vantorix " + std::to_string(::getpid()));
  return request.WriteTask(hello, 2000);
}

// A child process running `body`; its exit code is body's result.
pid_t Fork(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One-byte signals between test processes, with a bound so that a failure never hangs.
bool Post(int fd) {
  return ::write(fd, "x", 1) == 1;
}
bool Await(int fd) {
  pollfd p{fd, POLLIN, 0};
  char c;
  return ::poll(&p, 1, 10000) == 1 && ::read(fd, &c, 1) == 1;
}

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int in() const { return fds[0]; }
  int out() const { return fds[1]; }
  int fds[2];
};

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0); }
  TempDir tmp_;
  std::string dir_ = tmp_ / "run";
};

TEST_F(PipeTest, HandshakeThenRecordsBothWays) {
  PipeServer server;
  std::string error;
  ASSERT_EQ(server.Open(dir_, &error), 0) << error;

  PipeConnection consoleIn, consoleOut;
  std::thread console([&] { EXPECT_EQ(Connect(dir_, consoleIn, consoleOut), 0); });
  PipeConnection notification, request;
  ASSERT_EQ(server.AcceptNotification(notification, 5000), 0);
  EXPECT_EQ(notification.pid(), ::getpid());
  EXPECT_EQ(notification.peer().uid, ::geteuid());
  EXPECT_EQ(server.activeConsoles(), 1);
  ASSERT_EQ(Greet(server, notification, request), 0);
  console.join();
  EXPECT_EQ(request.pid(), notification.pid());

  T_NAS_TASK task;
  ASSERT_EQ(request.ReadTask(task, 2000), 0);
  EXPECT_EQ(task.dwKind, kTaskHello);
  std::string name;
  ASSERT_EQ(HelloDisplayName(task, name), 0);
  EXPECT_EQ(name, "QUORVIX Vantorix " + std::to_string(::getpid()));

  // Service -> console: a record with its data.
  T_NAS_DATA_PART data{};
  SetHostId(data.szHostId, "00:11:32:AA:BB:CC");
  data.dwWebState[0] = kWebAnswered;
  ASSERT_EQ(notification.WriteFeedback(MakeFeedback(kFeedbackNas, kNasAdded, &data)), 0);
  T_NAS_FEEDBACK got;
  ASSERT_EQ(consoleIn.ReadFeedback(got, 2000), 0);
  EXPECT_EQ(got.dwCode, kNasAdded);
  EXPECT_EQ(got.tData.dwWebState[0], kWebAnswered);
  EXPECT_STREQ(got.tData.szHostId, "00:11:32:AA:BB:CC");

  // Console -> service: what the reader must refuse, report, or pass.
  ASSERT_EQ(platform::SendMessage(consoleOut.fd(), std::vector<std::byte>(100)), 0);
  ASSERT_EQ(consoleOut.WriteTask(MakeTask(kTaskScan, ::getpid() + 1)), 0);
  ASSERT_EQ(consoleOut.WriteTask(MakeTask(9, ::getpid())), 0);
  ASSERT_EQ(consoleOut.WriteTask(MakeTask(kTaskScan, ::getpid())), 0);
  EXPECT_EQ(request.ReadTask(task, 2000), kRecordWrongSize);
  EXPECT_EQ(request.ReadTask(task, 2000), kTaskNotFromPeer);
  EXPECT_EQ(request.ReadTask(task, 2000), kRecordUnknownKind);
  EXPECT_EQ(task.dwKind, 9u);
  EXPECT_EQ(request.ReadTask(task, 2000), 0);
  EXPECT_EQ(task.dwKind, kTaskScan);

  // The console goes: the service's reads and writes report it.
  consoleOut.Close();
  consoleIn.Close();
  EXPECT_EQ(request.ReadTask(task, 2000), kPeerClosed);
  EXPECT_EQ(notification.WriteFeedback(MakeFeedback(kFeedbackControl, kControlKeepAlive)), -EPIPE);
  notification.Close();
  EXPECT_EQ(server.activeConsoles(), 0);
}

// Two consoles connect their notification sockets in one order and their request
// sockets in the other: each request connection must still reach its own console.
TEST_F(PipeTest, TwoConsolesConnectingAtOnceAreNotCrossWired) {
  PipeServer server;
  ASSERT_EQ(server.Open(dir_), 0);
  Pipe goA, goB, greetedA, greetedB, requestedB, unused;
  auto console = [&](const Pipe& go, const Pipe& greeted, const Pipe& requested) {
    return [&] {
      PipeConnection n, r;
      if (!Await(go.in())) return 10;
      if (ConnectNotification(dir_, Patient(), n) != 0) return 11;
      T_NAS_FEEDBACK record;
      if (n.ReadFeedback(record, 5000) != 0 || record.dwCode != kControlGreeting) return 12;
      if (!Post(greeted.out()) || !Await(go.in())) return 13;
      RetryPlan now;  // no pause: the order of the request connections is the test's
      if (ConnectRequest(dir_, now, r) != 0 || !Post(requested.out())) return 14;
      if (n.ReadFeedback(record, 5000) != 0 || record.dwCode != kControlRequestConnected) return 15;
      if (r.WriteTask(MakeTask(kTaskHello, ::getpid()), 2000) != 0) return 16;
      // The service answers on the notification connection with what it read from the
      // request connection it paired with this one.
      if (n.ReadFeedback(record, 5000) != 0) return 17;
      std::string host;
      if (ReadHostId(record.tData.szHostId, host) != 0 || host != "pid " + std::to_string(::getpid()))
        return 18;
      return 0;
    };
  };
  // Children first, while this process has no other thread.
  pid_t a = Fork(console(goA, greetedA, unused));
  pid_t b = Fork(console(goB, greetedB, requestedB));

  auto serve = [&](PipeConnection notification) {
    PipeConnection request;
    ASSERT_EQ(Greet(server, notification, request), 0);
    EXPECT_EQ(request.pid(), notification.pid());
    T_NAS_TASK hello;
    ASSERT_EQ(request.ReadTask(hello, 5000), 0);
    T_NAS_DATA_PART data{};
    SetHostId(data.szHostId, "pid " + std::to_string(hello.dwProcessId));
    EXPECT_EQ(notification.WriteFeedback(MakeFeedback(kFeedbackNas, kNasAdded, &data)), 0);
  };
  std::vector<std::thread> clients;
  std::thread listener([&] {
    for (int i = 0; i < 2; ++i) {
      PipeConnection n;
      ASSERT_EQ(server.AcceptNotification(n, 10000), 0);
      clients.emplace_back(serve, std::move(n));
    }
  });

  ASSERT_TRUE(Post(goA.out()));
  ASSERT_TRUE(Await(greetedA.in()));
  ASSERT_TRUE(Post(goB.out()));
  ASSERT_TRUE(Await(greetedB.in()));
  // Both greeted, A first; now B's request connection goes first, then A's.
  ASSERT_TRUE(Post(goB.out()));
  ASSERT_TRUE(Await(requestedB.in()));
  ASSERT_TRUE(Post(goA.out()));

  listener.join();
  for (auto& t : clients) t.join();
  EXPECT_EQ(ExitCode(a), 0);
  EXPECT_EQ(ExitCode(b), 0);
}

TEST_F(PipeTest, ConsoleOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user (nobody, 65534)";
  PipeServer server;
  ASSERT_EQ(server.Open(dir_), 0);
  // Let the other user reach the sockets at all, so that the peer check is what stops it.
  ASSERT_EQ(::chmod(tmp_.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod((dir_ + "/" + kNotificationSocket).c_str(), 0666), 0);
  ASSERT_EQ(::chmod((dir_ + "/" + kRequestSocket).c_str(), 0666), 0);

  pid_t child = Fork([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    std::byte buffer[sizeof(T_NAS_FEEDBACK)];
    for (const char* name : {kNotificationSocket, kRequestSocket}) {
      platform::UniqueFd fd;
      if (platform::ConnectMessageSocket(dir_ + "/" + name, 2000, fd) != 0) return 11;
      // Refused: closed without a word.
      if (platform::ReceiveMessage(fd.get(), buffer, 5000) != 0) return 12;
    }
    return 0;
  });
  PipeConnection n, r;
  EXPECT_EQ(server.AcceptNotification(n, 5000), kRefusedOtherUser);
  EXPECT_FALSE(n.valid());
  EXPECT_EQ(server.activeConsoles(), 0);
  // Even when a request connection from that pid is expected, another user's is refused.
  ASSERT_EQ(server.ExpectRequest(child), 0);
  EXPECT_EQ(server.WaitRequest(child, r, 1500ms), -ETIMEDOUT);
  EXPECT_EQ(ExitCode(child), 0);
}

TEST_F(PipeTest, HalfOpenPairsAndUnexpectedRequestsEndCleanly) {
  PipeServer server;
  ASSERT_EQ(server.Open(dir_), 0);
  PipeConnection console, n, r;
  ASSERT_EQ(ConnectNotification(dir_, Patient(), console), 0);
  ASSERT_EQ(server.AcceptNotification(n, 2000), 0);
  ASSERT_EQ(server.ExpectRequest(n.pid()), 0);
  EXPECT_EQ(server.ExpectRequest(n.pid()), -EBUSY);
  // The console never makes its request connection.
  EXPECT_EQ(server.WaitRequest(n.pid(), r, 50ms), -ETIMEDOUT);
  EXPECT_EQ(server.WaitRequest(n.pid(), r, 50ms), -ENOENT) << "the expectation must be gone";

  // A request connection that nobody expects is closed.
  PipeConnection stray;
  ASSERT_EQ(ConnectRequest(dir_, Patient(), stray), 0);
  ASSERT_EQ(server.ExpectRequest(1), 0);  // someone else is waiting, so the pid must decide
  EXPECT_EQ(server.WaitRequest(1, r, 300ms), -ETIMEDOUT);
  T_NAS_FEEDBACK record;
  EXPECT_EQ(stray.ReadFeedback(record, 2000), kPeerClosed);
}

TEST_F(PipeTest, AtMostMaxConsoles) {
  PipeServer server(2);
  ASSERT_EQ(server.Open(dir_), 0);
  PipeConnection consoles[3], accepted[3];
  for (auto& c : consoles) ASSERT_EQ(ConnectNotification(dir_, Patient(), c), 0);
  EXPECT_EQ(server.AcceptNotification(accepted[0], 2000), 0);
  EXPECT_EQ(server.AcceptNotification(accepted[1], 2000), 0);
  EXPECT_EQ(server.AcceptNotification(accepted[2], 2000), kRefusedFull);
  T_NAS_FEEDBACK record;
  EXPECT_EQ(consoles[2].ReadFeedback(record, 2000), kPeerClosed);
  EXPECT_EQ(server.activeConsoles(), 2);
  // A place frees when its connection closes, also through a move.
  PipeConnection moved = std::move(accepted[0]);
  EXPECT_EQ(server.activeConsoles(), 2);
  moved.Close();
  EXPECT_EQ(server.activeConsoles(), 1);
  ASSERT_EQ(ConnectNotification(dir_, Patient(), consoles[2]), 0);
  EXPECT_EQ(server.AcceptNotification(accepted[2], 2000), 0);
}

TEST_F(PipeTest, ShutdownWakesEveryBlockedCall) {
  PipeServer server;
  ASSERT_EQ(server.Open(dir_), 0);
  ASSERT_EQ(server.ExpectRequest(4242), 0);
  ASSERT_EQ(server.ExpectRequest(4243), 0);
  std::atomic<int> accept{1}, wait1{1}, wait2{1};
  std::thread a([&] {
    PipeConnection c;
    accept = server.AcceptNotification(c);
  });
  std::thread w1([&] {
    PipeConnection c;
    wait1 = server.WaitRequest(4242, c, 60s);
  });
  std::thread w2([&] {
    PipeConnection c;
    wait2 = server.WaitRequest(4243, c, 60s);
  });
  std::this_thread::sleep_for(50ms);
  server.Shutdown();
  a.join();
  w1.join();
  w2.join();
  EXPECT_EQ(accept, -ECANCELED);
  EXPECT_EQ(wait1, -ECANCELED);
  EXPECT_EQ(wait2, -ECANCELED);
  EXPECT_EQ(server.ExpectRequest(1), -ECANCELED);
}

TEST_F(PipeTest, RetryPlanOfTheConsole) {
  PipeServer server;
  RetryPlan plan;
  plan.attempts = 6;
  plan.delay = 1ms;
  std::vector<int> attempts, failures, errors;
  plan.beforeAttempt = [&](int n) { attempts.push_back(n); };
  // Like the console launching the service after every third failure.
  plan.afterFailure = [&](int n, int error) {
    failures.push_back(n);
    errors.push_back(error);
    if (n == 3) {
      EXPECT_EQ(server.Open(dir_), 0);
    }
  };
  PipeConnection c;
  ASSERT_EQ(ConnectNotification(dir_, plan, c), 0);
  EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(failures, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(errors, (std::vector<int>{-ENOENT, -ENOENT, -ENOENT}));

  platform::Event cancel(true);
  plan.cancel = &cancel;
  plan.afterFailure = nullptr;
  EXPECT_EQ(ConnectRequest(dir_, plan, c), -ECANCELED);
}

TEST_F(PipeTest, SocketsOfACrashedServiceAreReplacedALiveOneIsNot) {
  pid_t crashed = Fork([&] {
    PipeServer server;
    if (server.Open(dir_) != 0) return 1;
    ::_exit(0);  // no destructor: the socket files stay behind
  });
  ASSERT_EQ(ExitCode(crashed), 0);
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/" + kNotificationSocket).c_str(), &st), 0);

  PipeServer server, second;
  std::string error;
  ASSERT_EQ(server.Open(dir_, &error), 0) << error;
  EXPECT_EQ(second.Open(dir_, &error), -EADDRINUSE);
  EXPECT_NE(error.find("another service"), std::string::npos) << error;
}

}  // namespace
}  // namespace quorvix::ipc
