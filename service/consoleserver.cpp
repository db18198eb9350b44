// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/consoleserver.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "service/taskcheck.h"

namespace quorvix::service {
namespace {

constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);

}  // namespace

CConsoleServer::CConsoleServer() : m_tLastLeft(std::chrono::steady_clock::now()) {}

CConsoleServer::~CConsoleServer() {
  Stop();
}

int CConsoleServer::StartPipeServer(const std::string& runtimeDir, platform::RegKey runtimeEnv,
                                    TaskSink queueTask, std::string* error) {
  m_runtimeEnv = std::move(runtimeEnv);
  m_queueTask = std::move(queueTask);
  if (!m_stopWake.valid()) {
    if (error) *error = "cannot create the wake-up descriptor";
    return -EMFILE;
  }
  // Without its sockets no console can ever connect; the supervisor then ends the service.
  if (int rc = m_pipe.Open(runtimeDir, error); rc != 0) return rc;
  m_listener = std::thread(&CConsoleServer::Listener, this);
  return 0;
}

void CConsoleServer::Stop() {
  m_bStop = true;
  m_pipe.Shutdown();
  m_stopWake.Signal();
  if (m_listener.joinable()) m_listener.join();
  ReapThreads(true);
  std::lock_guard lock(m_clientLock);
  for (auto& [pid, client] : m_mapClient) CloseLocked(*client);
  m_mapClient.clear();
}

void CConsoleServer::ReapThreads(bool bAll) {
  std::lock_guard lock(m_threadsLock);
  for (auto it = m_clientThreads.begin(); it != m_clientThreads.end();) {
    if (bAll || it->pDone->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = m_clientThreads.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- listener and client threads ----

void CConsoleServer::Listener() {
  while (!m_bStop) {
    ipc::PipeConnection conn;
    const int rc = m_pipe.AcceptNotification(conn, -1);
    if (rc == -ECANCELED || m_bStop) break;
    // Refused peers (another user, no visible pid, 20 consoles connected) were traced there.
    if (rc == ipc::kRefusedOtherUser || rc == ipc::kRefusedFull || rc == ipc::kRefusedNoPid) continue;
    if (rc != 0) {
      platform::Trace("[PipeServer] Connect to client failed.");
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    {
      std::lock_guard count(m_countLock);
      ++m_nClients;
    }
    auto client = std::make_shared<CClient>(std::move(conn));
    ReapThreads(false);
    auto pDone = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_threadsLock);
    m_clientThreads.push_back({std::thread([this, client, pDone] {
                                 ClientThread(client);
                                 *pDone = true;
                               }),
                               pDone});
  }
}

void CConsoleServer::ClientThread(std::shared_ptr<CClient> client) {
  const pid_t pid = client->pid;
  // Expected before the greeting, so a request connection that follows it at once is kept.
  if (m_pipe.ExpectRequest(pid) != 0) {
    platform::Trace("[PipeServer] Console pid = %d is already connecting; the second connection is closed.",
                    static_cast<int>(pid));
    DropUnknown(client);
    return;
  }
  int rc;
  {
    std::lock_guard lock(m_clientLock);
    rc = WriteLocked(*client, ipc::MakeFeedback(ipc::kFeedbackControl, ipc::kControlGreeting));
  }
  if (rc != 0) {
    m_pipe.CancelRequest(pid);
    platform::Trace("[PipeServer] The greeting could not be written. pid = %d", static_cast<int>(pid));
    DropUnknown(client);
    return;
  }
  ipc::PipeConnection request;
  if (m_pipe.WaitRequest(pid, request) != 0) {
    if (!m_bStop)
      platform::Trace("[PipeServer] Console pid = %d did not connect its request pipe.",
                      static_cast<int>(pid));
    DropUnknown(client);
    return;
  }
  {
    std::lock_guard lock(m_clientLock);
    rc = WriteLocked(*client, ipc::MakeFeedback(ipc::kFeedbackControl, ipc::kControlRequestConnected));
  }
  if (rc != 0) {
    platform::Trace("[PipeServer] The request-pipe record could not be written. pid = %d",
                    static_cast<int>(pid));
    DropUnknown(client);
  } else {
    Serve(client, request);
  }
  request.Shutdown();
  request.Close();
}

void CConsoleServer::Serve(const std::shared_ptr<CClient>& client, ipc::PipeConnection& request) {
  const pid_t pid = client->pid;
  for (;;) {
    ipc::T_NAS_TASK task;
    const int rc = request.ReadTask(task, -1, m_stopWake.get());
    if (rc == -ECANCELED) return;
    if (rc == ipc::kRecordWrongSize) {
      platform::Trace("[PipeServer] Refused a record of the wrong size. pid = %d", static_cast<int>(pid));
      continue;
    }
    if (rc == ipc::kTaskNotFromPeer) {
      platform::Trace("[PipeServer] Refused a record that names another process. pid = %d",
                      static_cast<int>(pid));
      continue;
    }
    if (rc != 0 && rc != ipc::kRecordUnknownKind) {
      std::printf("\nError occurred while reading from the client: %d", -rc);
      std::fflush(stdout);
      platform::Trace("Error occurred while reading from the client: %d", -rc);
      bool bKnown;
      {
        std::lock_guard lock(m_clientLock);
        auto it = m_mapClient.find(static_cast<std::uint32_t>(pid));
        bKnown = it != m_mapClient.end() && it->second == client;
      }
      // A known console stays until the keep-alive finds it gone; one that never said hello
      // cannot be found that way, so it ends here.
      if (!bKnown) DropUnknown(client);
      return;
    }
    const char* pszWhy = "";
    if (CheckTask(task, &pszWhy) != 0) {
      platform::Trace("[PipeServer] Refused a record of kind %u from pid = %d: %s", task.dwKind,
                      static_cast<int>(pid), pszWhy);
      continue;
    }
    switch (task.dwKind) {
      case ipc::kTaskHello:
        OnHello(client, task);
        break;
      case ipc::kTaskGoodbye:
        OnGoodbye(client, task);
        return;
      default:
        m_queueTask(task);
        break;
    }
  }
}

void CConsoleServer::OnHello(const std::shared_ptr<CClient>& client, const ipc::T_NAS_TASK& task) {
  const pid_t pid = client->pid;
  platform::Trace("[PipeServer] Receive client pid = %d", static_cast<int>(pid));
  std::shared_ptr<CClient> replaced;
  {
    std::lock_guard lock(m_clientLock);
    std::shared_ptr<CClient>& slot = m_mapClient[task.dwProcessId];
    // The same process connected again: its earlier connection is over.
    if (slot && slot != client) {
      replaced = slot;
      CloseLocked(*slot);
    }
    slot = client;
  }
  if (replaced) Uncount(*replaced);
  std::string strName;
  ipc::HelloDisplayName(task, strName);
  platform::RegKey key;
  if (m_runtimeEnv.valid() && m_runtimeEnv.CreateSubkey(std::to_string(pid), key) == 0)
    key.SetString("DisplayName", strName);
}

void CConsoleServer::OnGoodbye(const std::shared_ptr<CClient>& client, const ipc::T_NAS_TASK& task) {
  std::shared_ptr<CClient> mapped;
  {
    std::lock_guard lock(m_clientLock);
    auto it = m_mapClient.find(task.dwProcessId);
    if (it != m_mapClient.end()) {
      mapped = it->second;
      CloseLocked(*mapped);
      m_mapClient.erase(it);
    }
    CloseLocked(*client);
  }
  if (mapped) Uncount(*mapped);
  Uncount(*client);
  DeleteRegistryEntry(client->pid);
  platform::Trace("[PipeServer] Disconnect the client. pid = %d", static_cast<int>(client->pid));
}

void CConsoleServer::DropUnknown(const std::shared_ptr<CClient>& client) {
  {
    std::lock_guard lock(m_clientLock);
    CloseLocked(*client);
  }
  Uncount(*client);
}

void CConsoleServer::Uncount(CClient& client) {
  if (!client.bCounted.exchange(false)) return;
  std::lock_guard count(m_countLock);
  if (m_nClients > 0) --m_nClients;
  if (m_nClients == 0) m_tLastLeft = std::chrono::steady_clock::now();
}

void CConsoleServer::DeleteRegistryEntry(pid_t pid) {
  if (m_runtimeEnv.valid()) m_runtimeEnv.DeleteTree(std::to_string(pid));
}

// ---- notifications ----

int CConsoleServer::WriteLocked(CClient& client, const ipc::T_NAS_FEEDBACK& record) {
  if (client.bBroken || !client.notify.valid()) return -EPIPE;
  const int rc = client.notify.WriteFeedback(record, kNotifyWriteTimeoutMs);
  if (rc != 0) {
    client.bBroken = true;
    if (rc == -ETIMEDOUT)
      platform::Trace("[PipeServer] Console pid = %d takes no records; it is left for the keep-alive.",
                      static_cast<int>(client.pid));
  }
  return rc;
}

void CConsoleServer::CloseLocked(CClient& client) {
  client.notify.Shutdown();
  client.notify.Close();
}

int CConsoleServer::Notify(std::uint32_t dwKind, std::uint32_t dwCode, const T_NAS_DATA* pData,
                           std::uint32_t dwProcessId) {
  const ipc::T_NAS_FEEDBACK record = ipc::MakeFeedback(dwKind, dwCode, pData ? SharedPart(*pData) : nullptr);
  std::lock_guard lock(m_clientLock);
  if (dwProcessId != 0) {
    auto it = m_mapClient.find(dwProcessId);
    if (it == m_mapClient.end()) return 1;
    return WriteLocked(*it->second, record) == 0 ? 1 : 0;
  }
  // Failures are left for the keep-alive.
  for (auto& [pid, client] : m_mapClient) WriteLocked(*client, record);
  return 1;
}

void CConsoleServer::CheckClients() {
  std::vector<std::shared_ptr<CClient>> gone;
  {
    std::lock_guard lock(m_clientLock);
    const ipc::T_NAS_FEEDBACK keepAlive = ipc::MakeFeedback(ipc::kFeedbackControl, ipc::kControlKeepAlive);
    for (auto it = m_mapClient.begin(); it != m_mapClient.end();) {
      if (WriteLocked(*it->second, keepAlive) == 0) {
        ++it;
        continue;
      }
      CloseLocked(*it->second);
      gone.push_back(it->second);
      it = m_mapClient.erase(it);
    }
  }
  for (const auto& client : gone) {
    platform::Trace("[PipeServer] The client does not exist, disconnect the client. pid = %d",
                    static_cast<int>(client->pid));
    Uncount(*client);
    DeleteRegistryEntry(client->pid);
  }
}

bool CConsoleServer::HasClients() const {
  return ClientCount() > 0;
}

int CConsoleServer::ClientCount() const {
  std::lock_guard count(m_countLock);
  return m_nClients;
}

std::chrono::steady_clock::time_point CConsoleServer::LastClientLeft() const {
  std::lock_guard count(m_countLock);
  return m_tLastLeft;
}

}  // namespace quorvix::service
