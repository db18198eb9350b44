// SPDX-License-Identifier: GPL-3.0-or-later
// nas-sim as a child process of a test: started with a fleet (inline JSON, a file, or a
// generated count) and options, waited for until it is ready, driven through its control
// channel, and stopped cleanly ("quit", then SIGTERM, then SIGKILL) on destruction.
//
//   quorvix::test::T_NASSIM_OPTIONS opts;
//   opts.strFleetJson = R"({"servers": [{"hostId": "02:51:56:00:00:01", "name": "One"}]})";
//   quorvix::test::NasSimProcess sim;
//   ASSERT_TRUE(sim.Start(opts)) << sim.error();
//   EXPECT_EQ(sim.Ask("rename 0 Two"), "ok");
//   EXPECT_EQ(sim.Ask("announce 0"), "ok 1");
//
// The program is $QUORVIX_BIN_DIR/nas-sim (ctest sets QUORVIX_BIN_DIR), else the nas-sim beside
// the running program. Tests that start it
// send real traffic and must run in the network lab (quorvix_add_gtest(... LAB)). Its
// standard error goes to the test's log unless captured.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"

namespace quorvix::test {

struct T_NASSIM_OPTIONS {
  std::string strFleetJson;          // an inline fleet; written to a private file
  std::string strFleetFile;          // or a fleet file
  int nCount = 0;                    // or N generated servers; none of the three: the built-in fleet
  std::string strInterfaces = "lo";  // --interfaces; empty: not given
  std::optional<int> wolPort;        // --wol-port; not given: QUORVIX_WOL_PORT or 80
  std::vector<std::string> vecArgs;  // further options, e.g. {"--no-portals"}
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  bool bCaptureStderr = false;
  std::chrono::milliseconds readyTimeout = std::chrono::seconds(30);
};

class NasSimProcess {
 public:
  NasSimProcess() = default;
  ~NasSimProcess();
  NasSimProcess(const NasSimProcess&) = delete;
  NasSimProcess& operator=(const NasSimProcess&) = delete;

  // Starts nas-sim and waits for its "ready" line; false (see error()) when it does not come.
  bool Start(const T_NASSIM_OPTIONS& options);
  const std::string& error() const { return m_strError; }
  const std::string& readyLine() const { return m_strReady; }

  // Sends one control command and returns its answer lines; the last starts with "ok" or
  // "error:" ("error: no answer" when none came in time).
  std::vector<std::string> Command(const std::string& line,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The last answer line of a command.
  std::string Ask(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // "quit" and wait for the exit; the exit code, or -1 when it had to be killed.
  int Quit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  ChildProcess& process() { return m_child; }

  // $QUORVIX_BIN_DIR/nas-sim, else nas-sim beside the running program.
  static std::string Binary();

 private:
  ChildProcess m_child;
  std::optional<TempDir> m_dir;
  std::string m_strError;
  std::string m_strReady;
  bool m_bRunning = false;
};

}  // namespace quorvix::test
