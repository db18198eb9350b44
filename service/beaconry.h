// SPDX-License-Identifier: GPL-3.0-or-later
// CBeaconry: the discovery service's core object. It owns the pipe server (consoles), the
// pending list, the server table with its monitor, and the task queue, and wires them:
// requests from consoles go to the task queue; the task thread scans and sends; answers
// and announcements reach the table and the pending list; everything is reported through
// the pipe server's Notify.
//
// Lock order of the whole service (outermost first):
//   table lock (CNasMonitor) -> scan-list lock (CNasMonitor) -> pending-task lock
//   (CPendingTasks) -> client lock (CConsoleServer) -> client-count lock (CConsoleServer).
// The task-queue lock, the monitor's event-queue lock, the probe-queue lock and the
// libraries' own locks are leaves: nothing else is taken while one is held.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "ipc/records.h"
#include "platform/event.h"
#include "service/consoleserver.h"
#include "service/nasmonitor.h"
#include "service/pendingtasks.h"
#include "service/taskqueue.h"

namespace quorvix::service {

// Sends of a request packet by kind: three times, five for initialisation.
inline constexpr int kRequestRepeats = 3;
inline constexpr int kInitRepeats = 5;

class CBeaconry {
 public:
  CBeaconry();
  ~CBeaconry();
  CBeaconry(const CBeaconry&) = delete;
  CBeaconry& operator=(const CBeaconry&) = delete;

  // Resets the "Runtime Environment" key, starts the task thread, the pipe server and the
  // packet monitor, in this order. 0, or a negative errno when consoles cannot connect
  // (the supervisor then ends the service at its first check).
  int Initialize(const std::string& runtimeDir);
  // Stops every thread and joins it.
  void Uninitialize();

  void CheckClients() { m_server.CheckClients(); }
  bool HasClients() const { return m_server.HasClients(); }
  std::chrono::steady_clock::time_point LastClientLeft() const { return m_server.LastClientLeft(); }

  // The work of one task on the task thread.
  void ExecuteTask(const ipc::T_NAS_TASK& task);

 private:
  void ResetRuntimeEnvironment(const std::string& runtimeDir, platform::RegKey& runtimeEnv);

  // Declared in dependency order: each part outlives the parts that use it.
  CConsoleServer m_server;
  CPendingTasks m_pending;
  CNasMonitor m_monitor;
  CTaskQueue m_queue;
  // Set once the packet monitor has been started (or the service stops): consoles may connect
  // and queue a scan before the monitor runs, and the task thread holds such tasks until then.
  platform::Event m_monitorStarted;
};

}  // namespace quorvix::service
