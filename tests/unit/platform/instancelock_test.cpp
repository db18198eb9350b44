// SPDX-License-Identifier: GPL-3.0-or-later
// The instance lock: one holder at a time, in this process or another, released with its
// holder; never inherited by a program the holder starts.
#include "platform/instancelock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/tempdir.h"

namespace quorvix::platform {
namespace {

using test::TempDir;

// Tries the lock from a separate process; returns what Acquire returned there.
int AcquireInChild(const std::string& path, InstanceLock::Mode mode) {
  pid_t pid = ::fork();
  if (pid == 0) {
    InstanceLock lock;
    ::_exit(-lock.Acquire(path, mode));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? -WEXITSTATUS(status) : -999;
}

TEST(InstanceLock, SecondInstanceFailsWhileTheFirstHolds) {
  TempDir tmp;
  std::string path = tmp / "Beaconry.lock";
  InstanceLock first;
  ASSERT_EQ(first.Acquire(path), 0);
  EXPECT_TRUE(first.held());

  InstanceLock second;
  EXPECT_EQ(second.Acquire(path), -EWOULDBLOCK);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(AcquireInChild(path, InstanceLock::Mode::kExclusive), -EWOULDBLOCK);

  first.Release();
  EXPECT_EQ(AcquireInChild(path, InstanceLock::Mode::kExclusive), 0);
  EXPECT_EQ(second.Acquire(path), 0);
}

TEST(InstanceLock, SharedMarkerAllowsManyHoldersButNoExclusive) {
  TempDir tmp;
  std::string path = tmp / "Global.lock";
  InstanceLock a, b;
  ASSERT_EQ(a.Acquire(path, InstanceLock::Mode::kShared), 0);
  EXPECT_EQ(b.Acquire(path, InstanceLock::Mode::kShared), 0);
  EXPECT_EQ(AcquireInChild(path, InstanceLock::Mode::kExclusive), -EWOULDBLOCK);
}

// The machine-wide marker lives in a directory all users share: a user whose instance did
// not create the file may only read it, which is enough for a shared lock.
TEST(InstanceLock, SharedMarkerOfAnotherUserCanStillBeHeld) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user (nobody, 65534)";
  TempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
  std::string path = tmp / "Global.lock";
  InstanceLock mine;
  ASSERT_EQ(mine.Acquire(path, InstanceLock::Mode::kShared), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    InstanceLock theirs;
    ::_exit(-theirs.Acquire(path, InstanceLock::Mode::kShared));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(InstanceLock, RefusesSymlinkAndNonFile) {
  TempDir tmp;
  std::string target = tmp / "target";
  std::string link = tmp / "link.lock";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire(link), -ELOOP);
  EXPECT_NE(::access(target.c_str(), F_OK), 0) << "the link was followed";
  EXPECT_LT(lock.Acquire(tmp.path()), 0);
}

TEST(InstanceLock, MachineLockDirIsUsable) {
  std::string dir = MachineLockDir();
  EXPECT_TRUE(dir == "/run/lock" || dir == "/tmp") << dir;
  EXPECT_EQ(::access(dir.c_str(), W_OK | X_OK), 0);
}

}  // namespace
}  // namespace quorvix::platform
