// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the discovery service in the kernel's unit tests: it serves one console on
// the two sockets of a runtime directory, made with the ipc layer. The test writes the records
// the service would send and reads the tasks the console sent. The handshake can be spoiled on
// purpose (a wrong first or second record).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ipc/pipeconnection.h"
#include "ipc/pipeserver.h"
#include "ipc/records.h"
#include "protocol/nasinfo.h"

namespace quorvix::test {

class FakeService {
 public:
  struct Options;
  explicit FakeService(const std::string& runtimeDir);
  // Opens the sockets in `runtimeDir` and starts serving one console in the background.
  FakeService(const std::string& runtimeDir, const Options& options);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  struct Options {
    ipc::T_NAS_FEEDBACK greeting = ipc::MakeFeedback(ipc::kFeedbackControl, ipc::kControlGreeting);
    ipc::T_NAS_FEEDBACK confirmation =
        ipc::MakeFeedback(ipc::kFeedbackControl, ipc::kControlRequestConnected);
  };

  bool opened() const { return m_bOpened; }
  // Ends both connections and stops serving, as a service that goes away.
  void Close();
  // Writes one record to the console (once it has connected).
  bool Send(const ipc::T_NAS_FEEDBACK& record);
  // Writes one record if the console makes room for it within `wait`.
  bool TrySend(const ipc::T_NAS_FEEDBACK& record, std::chrono::milliseconds wait);
  // A NAS record of `kind`/`code` carrying the packet of `info` and the web state.
  bool SendNas(uint32_t dwKind, uint32_t dwCode, const T_NAS_INFO& info,
               uint32_t dwWebState = ipc::kWebAnswered);

  // The next task the console sent (the hello included), waiting up to `timeout`.
  std::optional<ipc::T_NAS_TASK> NextTask(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The next task of `kind`, skipping others.
  std::optional<ipc::T_NAS_TASK> NextTaskOfKind(uint32_t dwKind,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True once the console has closed its notification connection (or never got one).
  bool WaitConsoleGone(std::chrono::milliseconds timeout);
  // Notification connections accepted so far.
  int Accepted() const;

 private:
  void Serve();

  ipc::PipeServer m_server;
  std::unique_ptr<Options> m_options;
  bool m_bOpened = false;
  std::thread m_thread;

  mutable std::mutex m_lock;  // guards everything below
  std::condition_variable m_changed;
  ipc::PipeConnection m_notify;
  ipc::PipeConnection m_request;
  std::deque<ipc::T_NAS_TASK> m_tasks;
  int m_nAccepted = 0;
  bool m_bGone = false;
  bool m_bStop = false;
};

// The plain packet of `info` in a service record of kind/code, with the web state for every
// interface position.
ipc::T_NAS_FEEDBACK NasRecord(uint32_t dwKind, uint32_t dwCode, const T_NAS_INFO& info,
                              uint32_t dwWebState = ipc::kWebAnswered);
// The info parsed from a task's packet.
T_NAS_INFO TaskInfo(const ipc::T_NAS_TASK& task);
// A small initialised server: host id, name, one LAN port at `address`.
T_NAS_INFO SmallNas(const std::string& hostId, const std::string& name, const char* address = "10.77.0.2");

}  // namespace quorvix::test
