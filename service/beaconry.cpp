// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/beaconry.h"

#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "platform/regstore.h"
#include "platform/trace.h"
#include "protocol/packet.h"
#include "protocol/transport.h"
#include "service/taskcheck.h"

namespace quorvix::service {
namespace {

// Sends a task's packet nCount times from a buffer of our own: sending scrambles it in
// place, and the pending list keeps the plain copy.
void SendTaskPacket(const ipc::T_NAS_TASK& task, int nCount) {
  alignas(8) std::uint8_t buf[kPacketMaxSize + 4] = {};
  std::memcpy(buf, task.byPacket, sizeof task.byPacket);
  const int rc = SendPacketRepeated(buf, nCount, 0);
  explicit_bzero(buf, sizeof buf);
  if (rc < 0) platform::Trace("[Task] Sending the request of kind %u failed: %d", task.dwKind, rc);
}

}  // namespace

CBeaconry::CBeaconry() : m_pending(m_server), m_monitor(m_server, m_pending) {}

CBeaconry::~CBeaconry() {
  Uninitialize();
}

void CBeaconry::ResetRuntimeEnvironment(const std::string& runtimeDir, platform::RegKey& runtimeEnv) {
  // These two lines go to the standard output as well, as they always have.
  auto say = [](const char* pszLine) {
    std::printf("%s\n", pszLine);
    std::fflush(stdout);
    platform::Trace("%s", pszLine);
  };
  platform::RegKey root;
  if (platform::RegKey::OpenRoot(runtimeDir, root) != 0) {
    say("Error opening key.");
    return;
  }
  const int rc = root.DeleteTree(kRuntimeEnvironmentKey);
  if (rc == -ENOENT || rc == -ENOTDIR) {
    say("Key not found.");
  } else if (rc != 0) {
    say("Error opening key.");
  }
  root.CreateSubkey(kRuntimeEnvironmentKey, runtimeEnv);
}

int CBeaconry::Initialize(const std::string& runtimeDir) {
  platform::Trace("[CBeaconry] Initialize");
  platform::RegKey runtimeEnv;
  ResetRuntimeEnvironment(runtimeDir, runtimeEnv);

  m_queue.Start([this](const ipc::T_NAS_TASK& task) {
    m_monitorStarted.Wait();
    ExecuteTask(task);
  });
  std::string strError;
  const int rc = m_server.StartPipeServer(
      runtimeDir, std::move(runtimeEnv),
      [this](const ipc::T_NAS_TASK& task) {
        if (!m_queue.Push(task))
          platform::Trace("[Task] pid = %u has %zu tasks waiting; a task of kind %u is refused.",
                          task.dwProcessId, kMaxTasksPerConsole, task.dwKind);
      },
      &strError);
  if (rc != 0) {
    platform::TraceError("beaconry: consoles cannot connect: %s", strError.c_str());
    m_monitorStarted.Set();
    return rc;
  }
  if (!m_monitor.Start()) {
    platform::TraceError("beaconry: the packet monitor cannot listen on the discovery port");
    m_monitorStarted.Set();
    return -EADDRNOTAVAIL;
  }
  m_monitorStarted.Set();
  return 0;
}

void CBeaconry::Uninitialize() {
  // Every thread is told first, so that none waits for another that was not told yet (a
  // task in progress sees the stop at once); then they are joined, the task thread before
  // the monitor, since it is the only other user of the scan's garbage check.
  m_monitorStarted.Set();
  m_queue.RequestStop();
  m_monitor.RequestStop();
  m_server.RequestStop();
  m_queue.Stop();
  m_monitor.Stop();
  m_server.Stop();
}

void CBeaconry::ExecuteTask(const ipc::T_NAS_TASK& task) {
  switch (task.dwKind) {
    case ipc::kTaskScan:
      m_monitor.Scan(task.dwProcessId);
      break;
    case ipc::kTaskLogin:
    case ipc::kTaskConfig:
      // A request that could not be kept is not sent: its answer would reach nobody.
      if (m_pending.Add(task)) SendTaskPacket(task, kRequestRepeats);
      break;
    case ipc::kTaskPower:
      SendTaskPacket(task, kRequestRepeats);
      break;
    case ipc::kTaskWakeOnLan:
      if (int rc = SendWakeOnLan(task.szHostId, INADDR_BROADCAST, kRequestRepeats); rc < 0)
        platform::Trace("[Task] Wake-on-LAN for %s failed: %d", task.szHostId, rc);
      break;
    case ipc::kTaskInit:
      if (m_pending.Add(task)) SendTaskPacket(task, kInitRepeats);
      break;
    case ipc::kTaskInitNotice:
      SendTaskPacket(task, kInitRepeats);
      break;
    default:
      platform::Trace("[Task] Dropped a task of unknown kind %u from pid = %u", task.dwKind,
                      task.dwProcessId);
      break;
  }
}

}  // namespace quorvix::service
