// SPDX-License-Identifier: GPL-3.0-or-later
// vantorix-cli shares and mount end to end: the service, nas-sim's portal (the account check), a
// real smbd and GVfs in the test's own D-Bus session, all in the lab. Everything starts once.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/shares/smbconnections.h"
#include "common/shares/smbmount.h"
#include "tests/support/nassimprocess.h"
#include "tests/support/smbserver.h"

namespace quorvix {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The fleet given to the simulator: one server named Office-NAS, the name every CLI command below
// uses, with its portal on port 8080.
constexpr char kFleet[] =
    R"({"servers": [{"hostId": "02:51:56:00:00:01", "name": "Office-NAS", "portalPort": 8080}]})";

class SharesCliLab : public ::testing::Test {
 protected:
  // Each part is heap-allocated and stays null if an earlier ASSERT returns early, so SetUp can
  // skip every case when the service never started.
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    std::string error;
    s_bus = StartSessionBus(s_dir->path(), &error).release();
    ASSERT_NE(s_bus, nullptr) << error;
    ::setenv("QUORVIX_RUNTIME_DIR", (*s_dir / "rt").c_str(), 1);
    ::setenv("QUORVIX_INTERFACES", "lo", 1);
    ::setenv("QUORVIX_WOL_PORT", "9009", 1);
    ::setenv("QUORVIX_BEACONRY", BinPath("beaconry").c_str(), 1);
    ::setenv("QUORVIX_SETTINGS", (*s_dir / "vantorix.conf").c_str(), 1);
    // The variables set above are inherited by the service and by every CLI run, so they all share
    // one runtime directory, settings file and wake-on-LAN port 9009, which matches
    // options.wolPort below.
    s_smb = new SmbServer;
    ASSERT_TRUE(s_smb->Start()) << s_smb->error();
    s_sim = new NasSimProcess;
    T_NASSIM_OPTIONS options;
    options.strFleetJson = kFleet;
    options.wolPort = 9009;
    ASSERT_TRUE(s_sim->Start(options)) << s_sim->error();
    s_service = new ChildProcess;
    T_SPAWN_OPTIONS spawn;
    spawn.argv = {BinPath("beaconry")};
    // The service's stdout is not captured and goes straight to the test's own output.
    spawn.bCaptureStdout = false;
    ASSERT_TRUE(s_service->Start(spawn)) << s_service->error();
  }
  // Deleted in reverse order of creation; deleting the pointers still null after an early setup
  // failure does nothing.
  static void TearDownTestSuite() {
    delete s_service;
    delete s_sim;
    delete s_smb;
    delete s_bus;
    delete s_dir;
  }
  void SetUp() override {
    if (!s_service) GTEST_SKIP();
  }

  // Prepends the CLI binary and feeds the password plus a newline on standard input for
  // --password-stdin, allowing 90 s per run.
  static T_RUN_RESULT Cli(std::vector<std::string> args, const std::string& password) {
    args.insert(args.begin(), BinPath("vantorix-cli"));
    return RunProgram(args, 90s, password + "\n");
  }

  static inline TempDir* s_dir = nullptr;
  static inline ChildProcess* s_bus = nullptr;
  static inline SmbServer* s_smb = nullptr;
  static inline NasSimProcess* s_sim = nullptr;
  static inline ChildProcess* s_service = nullptr;
};

TEST_F(SharesCliLab, SharesListsThePlainSharesAfterThePortalAcceptedTheAccount) {
  const T_RUN_RESULT ok = Cli({"shares", "Office-NAS", "--password-stdin"}, kSmbPassword);
  EXPECT_EQ(ok.nExitCode, 0) << ok.strErr;
  EXPECT_EQ(ok.strOut, "Public\nMedia\nSecret\n");
  // A wrong password makes the CLI exit with 1 and print nothing on stdout.
  const T_RUN_RESULT refused = Cli({"shares", "Office-NAS", "--password-stdin"}, "wrong");
  EXPECT_EQ(refused.nExitCode, 1) << refused.strErr;
  EXPECT_EQ(refused.strOut, "");
}

TEST_F(SharesCliLab, MountMakesAGvfsMountWithOneBookmark) {
  // The second identical run must report remounted true, and even after two --remember runs the
  // bookmarks file below holds exactly one line.
  for (int run = 0; run < 2; ++run) {
    const T_RUN_RESULT ok =
        Cli({"--json", "mount", "Office-NAS", "Public", "--password-stdin", "--remember"}, kSmbPassword);
    ASSERT_EQ(ok.nExitCode, 0) << ok.strErr;
    EXPECT_NE(ok.strOut.find("\"remounted\" : " + std::string(run == 0 ? "false" : "true")),
              std::string::npos)
        << ok.strOut;
  }
  std::vector<T_CONNECTION> list;
  EnumConnections(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].strUserName, kSmbUser);
  std::ifstream gtk(*s_dir / "config/gtk-3.0/bookmarks");
  std::ostringstream text;
  text << gtk.rdbuf();
  EXPECT_EQ(text.str(), "smb://admin@127.0.0.2/Public Public on Office-NAS\n");
  UnmountShare(list[0].strUri);

  // The account may not open Secret, so this mount exits with 1.
  const T_RUN_RESULT denied = Cli({"mount", "Office-NAS", "Secret", "--password-stdin"}, kSmbPassword);
  EXPECT_EQ(denied.nExitCode, 1) << denied.strErr;
}

}  // namespace
}  // namespace quorvix
