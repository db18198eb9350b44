// SPDX-License-Identifier: GPL-3.0-or-later
// The runtime directory is created private and refused when anyone else could get in.
#include "platform/runtimedir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/support/tempdir.h"

namespace quorvix::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

TEST(RuntimeDir, OverrideIsCreatedPrivate) {
  TempDir tmp;
  ScopedEnv env(kRuntimeDirEnv, tmp / "run");
  mode_t old = ::umask(0077 ^ 0777);  // a umask that would strip the owner's own bits
  std::string dir, error;
  int rc = RuntimeDir(dir, &error);
  ::umask(old);
  ASSERT_EQ(rc, 0) << error;
  EXPECT_EQ(dir, tmp / "run");
  EXPECT_TRUE(S_ISDIR(ModeOf(dir)));
  EXPECT_EQ(ModeOf(dir) & 0777, 0700u);
  // A second call accepts what the first made.
  EXPECT_EQ(RuntimeDir(dir, &error), 0) << error;
}

TEST(RuntimeDir, FallsBackToXdgRuntimeDir) {
  TempDir tmp;
  ScopedEnv unset(kRuntimeDirEnv, std::nullopt);
  ScopedEnv xdg("XDG_RUNTIME_DIR", tmp.path());
  std::string dir, error;
  ASSERT_EQ(RuntimeDir(dir, &error), 0) << error;
  EXPECT_EQ(dir, tmp / "quorvix");
  EXPECT_EQ(ModeOf(dir) & 0777, 0700u);
}

struct Refusal {
  const char* name;
  std::function<void(const std::string& path, const std::string& base)> prepare;
  int error;
  const char* says;
};

TEST(RuntimeDir, RefusesWhatOthersCouldUse) {
  const Refusal cases[] = {
      {"too open",
       [](const std::string& p, const std::string&) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0755);
       },
       -EPERM, "mode 0755"},
      {"group writable",
       [](const std::string& p, const std::string&) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0770);
       },
       -EPERM, "mode 0770"},
      {"symlink to a private directory",
       [](const std::string& p, const std::string& base) {
         std::string target = base + "/real";
         ::mkdir(target.c_str(), 0700);
         ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
       },
       -ELOOP, "symbolic link"},
      {"regular file",
       [](const std::string& p, const std::string&) {
         FILE* f = std::fopen(p.c_str(), "w");
         std::fclose(f);
       },
       -ENOTDIR, "not a directory"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    std::string path = tmp / "run";
    c.prepare(path, tmp.path());
    ScopedEnv env(kRuntimeDirEnv, path);
    std::string dir = "unchanged", error;
    EXPECT_EQ(RuntimeDir(dir, &error), c.error);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(dir, "unchanged");
  }
}

TEST(RuntimeDir, RefusesAnotherOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the directory to another user";
  TempDir tmp;
  std::string path = tmp / "run";
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ScopedEnv env(kRuntimeDirEnv, path);
  std::string dir, error;
  EXPECT_EQ(RuntimeDir(dir, &error), -EPERM);
  EXPECT_NE(error.find("belongs to uid 65534"), std::string::npos) << error;
}

// Without XDG_RUNTIME_DIR the directory in /tmp is anyone's to make first. One made by another
// user (or left open to others) does not stop the user's programs: they all take the private
// directory under the cache directory instead, and say why.
TEST(RuntimeDir, ASquattedSharedDirectoryGivesWayToThePrivateOne) {
  const bool bRoot = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool bXdgCache;
  };
  for (const Case& c : {Case{"with XDG_CACHE_HOME", true}, Case{"under $HOME/.cache", false}}) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "tmp").c_str(), 01777), 0);
    ASSERT_EQ(::mkdir((tmp / "home").c_str(), 0700), 0);
    const std::string squatted = tmp / ("tmp/quorvix-" + std::to_string(::geteuid()));
    ASSERT_EQ(::mkdir(squatted.c_str(), 0700), 0);
    // Another user's directory; as a normal user, one open to everybody stands in for it.
    if (bRoot) {
      ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
    } else {
      ASSERT_EQ(::chmod(squatted.c_str(), 0777), 0);
    }
    T_RUNTIME_SOURCES src;
    src.strTmp = tmp / "tmp";
    src.strHome = tmp / "home";
    if (c.bXdgCache) src.strXdgCache = tmp / "cache";
    const std::string expected =
        (c.bXdgCache ? tmp / "cache" : tmp / "home/.cache") + "/" + kCacheRuntimeName;

    std::string dir, error, note;
    ASSERT_EQ(RuntimeDirFrom(src, dir, &error, &note), 0) << error;
    EXPECT_EQ(dir, expected);
    EXPECT_EQ(ModeOf(dir) & 0777, 0700u);
    EXPECT_NE(note.find(squatted), std::string::npos) << note;
    EXPECT_NE(note.find(bRoot ? "belongs to uid 65534" : "mode 0777"), std::string::npos) << note;
    EXPECT_NE(note.find("using " + expected), std::string::npos) << note;
    // Every later resolution (the console's, the service's) meets in the same place.
    std::string again;
    ASSERT_EQ(RuntimeDirFrom(src, again, &error), 0) << error;
    EXPECT_EQ(again, dir);
  }
  // A shared directory of the user's own is used as before, and nothing is said.
  TempDir tmp;
  T_RUNTIME_SOURCES src;
  src.strTmp = tmp.path();
  std::string dir, error, note;
  ASSERT_EQ(RuntimeDirFrom(src, dir, &error, &note), 0) << error;
  EXPECT_EQ(dir, tmp / ("quorvix-" + std::to_string(::geteuid())));
  EXPECT_TRUE(note.empty()) << note;
}

TEST(RuntimeDir, RefusesRelativeOverrideAndBadNames) {
  {
    ScopedEnv env(kRuntimeDirEnv, "relative/run");
    std::string dir, error;
    EXPECT_EQ(RuntimeDir(dir, &error), -EINVAL);
    EXPECT_NE(error.find("absolute"), std::string::npos) << error;
  }
  TempDir tmp;
  ScopedEnv env(kRuntimeDirEnv, tmp / "run");
  std::string path;
  EXPECT_EQ(RuntimePath("Beaconry.lock", path), 0);
  EXPECT_EQ(path, tmp / "run/Beaconry.lock");
  for (const char* bad : {"", ".", "..", ".hidden", "a/b", "../up"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(RuntimePath(bad, path), -EINVAL);
  }
}

}  // namespace
}  // namespace quorvix::platform
