// SPDX-License-Identifier: GPL-3.0-or-later
// The service under test: a real `beaconry` process on the lab's loopback and test consoles,
// with a scratch runtime directory and the service's trace in a file. The peer that plays the
// NAS servers is the test's choice: FakeNas (service_test.cpp) or nas-sim (nassim_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "protocol/nasinfo.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"
#include "tests/support/testconsole.h"

namespace quorvix::test {

using namespace std::chrono_literals;

// A server announcement: interface 0 up on 127.0.0.1, interface 1 up on 127.0.0.3,
// interface 2 without link; the portal on `webPort`.
T_NAS_INFO MakeServer(int n, int webPort = 1);
std::string HostOf(int n);

// A minimal web portal on 127.0.0.1 that answers every request with one status line; with a
// location, only the root does (with that Location header, where "{port}" stands for the
// portal's own port), every other path answers 200.
class TinyPortal {
 public:
  explicit TinyPortal(int status, std::string location = "");
  ~TinyPortal();
  int port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
  int m_status;
  std::string m_location;
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts beaconry with the lab environment plus `extra` (an empty value unsets).
  void StartService(const std::map<std::string, std::string>& extra = {});
  // Connects the test's own console and waits until the service registered it.
  void ConnectConsole();
  // Waits until the service registered the console of process `pid` (DisplayName written).
  bool WaitRegistered(int pid) const;
  std::string RunDir() const { return m_dir.path() + "/run"; }
  std::string TraceText() const;
  // Waits until the trace has a line containing `text`.
  bool WaitTrace(const std::string& text, std::chrono::milliseconds timeout) const;
  // A child `testconsole` process with the given commands.
  std::unique_ptr<ChildProcess> StartConsoleProcess(const std::vector<std::string>& commands,
                                                    const std::string& title = "QUORVIX Vantorix child");
  // The lines a child `testconsole` printed since they were last read, up to its answer to a
  // short sleep (so every record sent before the call is among them); empty when it did not
  // answer.
  std::vector<std::string> DrainConsole(ChildProcess& console) const;
  // The DisplayName of a console in the service's registry-like store, or nothing.
  std::optional<std::string> DisplayName(int pid) const;
  std::vector<std::string> RegisteredConsoles() const;
  int WolPort() const { return 9009; }

  TempDir m_dir;
  ChildProcess m_service;
  TestConsole m_console;
};

}  // namespace quorvix::test
