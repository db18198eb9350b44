// SPDX-License-Identifier: GPL-3.0-or-later
// A test console: the console's end of the service protocol, spoken through the ipc layer
// (notification connection, greeting, request connection, hello; records both ways). It
// keeps every record the service sends, with its arrival time, and lets a test wait for
// the one it expects. One per process: the service knows consoles by process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ipc/pipeconnection.h"
#include "ipc/records.h"
#include "platform/msgsocket.h"
#include "protocol/nasinfo.h"

namespace quorvix::test {

struct FeedbackEvent {
  std::uint32_t dwKind = 0;
  std::uint32_t dwCode = 0;
  std::string strHostId;  // of the record's data; empty for kinds without one
  ipc::T_NAS_FEEDBACK record;
  std::chrono::steady_clock::time_point at;

  // The server's info, parsed from the record's packet.
  T_NAS_INFO Info() const;
};

class TestConsole {
 public:
  TestConsole() = default;
  ~TestConsole();
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  // Connects to the service in runtimeDir (trying for up to `patience`), checks the two
  // control records and says hello with `title` (unless bHello is false). 0, or a negative
  // errno (-EPROTO when the service's records are not the expected ones).
  int Connect(const std::string& runtimeDir, const std::string& title = "QUORVIX Vantorix",
              std::chrono::milliseconds patience = std::chrono::seconds(15), bool bHello = true);

  int Send(const ipc::T_NAS_TASK& task);
  // A task of `kind` with an optional host id (scan, goodbye, Wake-on-LAN MAC, ...).
  int SendKind(std::uint32_t dwKind, const std::string& hostId = "");
  // A task of `kind` with the packet built from info (and its host id), as a console does.
  int SendInfo(std::uint32_t dwKind, const T_NAS_INFO& info);
  // Any bytes as one message on the request connection (for malformed records).
  int SendRaw(const void* pData, std::size_t nBytes);
  int Goodbye() { return SendKind(ipc::kTaskGoodbye); }
  // Closes both connections without a goodbye, as a console that crashed.
  void Abandon();

  pid_t servicePid() const { return m_notify.pid(); }

  // How the console reads; set before Connect. Without records, events keep kind, code, host id
  // and time only (long runs). A pace above 0 reads at most that many records a second, as a
  // console busy with each record would.
  void SetKeepRecords(bool bKeep) { m_bKeepRecords = bKeep; }
  void SetPace(double recordsPerSecond) { m_pace = recordsPerSecond; }

  std::vector<FeedbackEvent> Events() const;
  // The events from index `from` on (a caller that follows a long run reads only what is new).
  std::vector<FeedbackEvent> EventsFrom(std::size_t from) const;
  std::size_t Count(const std::function<bool(const FeedbackEvent&)>& pred) const;
  // The first event at index >= from that satisfies pred, waiting up to `timeout`.
  std::optional<FeedbackEvent> WaitFor(const std::function<bool(const FeedbackEvent&)>& pred,
                                       std::chrono::milliseconds timeout, std::size_t from = 0,
                                       std::size_t* pIndex = nullptr) const;
  // Waits until the service closed the notification connection.
  bool WaitClosed(std::chrono::milliseconds timeout) const;
  std::size_t Size() const;

  static std::function<bool(const FeedbackEvent&)> Is(std::uint32_t dwKind, std::uint32_t dwCode,
                                                      const std::string& hostId = "");

 private:
  void Reader();

  ipc::PipeConnection m_notify;
  ipc::PipeConnection m_request;
  platform::WakeFd m_stop;
  std::thread m_reader;

  bool m_bKeepRecords = true;
  double m_pace = 0;

  mutable std::mutex m_lock;  // guards m_events, m_bClosed
  mutable std::condition_variable m_changed;
  std::vector<FeedbackEvent> m_events;
  bool m_bClosed = false;
};

}  // namespace quorvix::test
