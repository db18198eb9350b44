// SPDX-License-Identifier: GPL-3.0-or-later
// Detached spawn: the program runs in a session of its own with /dev/null for its standard
// streams, arguments reach it verbatim (no shell), and failures to run it are reported.
#include "platform/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/exepath.h"
#include "tests/support/tempdir.h"

namespace quorvix::platform {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// The spawned program is orphaned on purpose; as a subreaper this test adopts it, so it can
// check the adoption and reap what it started.
class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

  static void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp, session.
struct ProcStat {
  pid_t ppid = 0, pgrp = 0, session = 0;
};

ProcStat ReadStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  char state;
  ProcStat st;
  rest >> state >> st.ppid >> st.pgrp >> st.session;
  return st;
}

std::string FdTarget(pid_t pid, int fd) {
  char buf[256];
  std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

TEST_F(SpawnTest, RunsDetachedWithNullStdio) {
  // A descriptor of ours without close-on-exec must not leak into the program.
  int leaky = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(leaky, 0);
  pid_t pid = SpawnDetached({"/bin/sleep", "30"});
  ::close(leaky);
  ASSERT_GT(pid, 0) << std::strerror(-pid);

  ProcStat st = ReadStat(pid);
  EXPECT_NE(st.session, ::getsid(0)) << "still in the caller's session";
  EXPECT_NE(st.pgrp, ::getpgrp());
  // Its parent exited at once, so it was orphaned and adopted (here by this subreaper):
  // the caller never has to reap it.
  EXPECT_EQ(st.ppid, ::getpid());
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(FdTarget(pid, fd), "/dev/null") << "fd " << fd;
  // Nothing of ours reached the program: neither the descriptor above nor the status pipe.
  // (Its own loader may hold a library file open for a moment, so only targets count.)
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    if (fd <= 2) continue;
    std::string target = FdTarget(pid, fd);
    EXPECT_NE(target, "/dev/zero") << "fd " << fd;
    EXPECT_EQ(target.rfind("pipe:", 0), std::string::npos) << "fd " << fd << " -> " << target;
  }
  Stop(pid);
}

TEST_F(SpawnTest, ArgumentsAreNotInterpretedByAShell) {
  TempDir tmp;
  std::string odd = tmp / "a b;touch injected $(id)";
  pid_t pid = SpawnDetached({"/usr/bin/touch", odd});
  ASSERT_GT(pid, 0);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(std::filesystem::exists(odd));
  EXPECT_FALSE(std::filesystem::exists("injected"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "injected"));
}

TEST_F(SpawnTest, ReportsWhyTheProgramCannotRun) {
  TempDir tmp;
  std::string plain = tmp / "not-executable";
  { std::ofstream(plain) << "#!/bin/sh\n"; }
  EXPECT_EQ(SpawnDetached({}), -EINVAL);
  EXPECT_EQ(SpawnDetached({""}), -EINVAL);
  EXPECT_EQ(SpawnDetached({tmp / "missing"}), -ENOENT);
  EXPECT_EQ(SpawnDetached({plain}), -EACCES);
  EXPECT_EQ(SpawnDetached({std::string("/bin/sleep\0x", 11)}), -EINVAL);
  // The failed helper processes were all reaped or adopted: nothing is left to wait for.
  std::this_thread::sleep_for(50ms);
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ExecutablePath, PointsAtThisProgram) {
  std::string path, dir;
  ASSERT_EQ(ExecutablePath(path), 0);
  ASSERT_EQ(ExecutableDir(dir), 0);
  EXPECT_EQ(path.rfind(dir + "/", 0), 0u);
  EXPECT_EQ(path.substr(dir.size() + 1), "platform_test");
  if (const char* bin = std::getenv("QUORVIX_BIN_DIR")) {
    EXPECT_EQ(std::filesystem::canonical(bin).string(), dir);
  }
}

}  // namespace
}  // namespace quorvix::platform
