// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/consoleserver.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "service/taskcheck.h"

namespace quorvix::service {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);
// A handshake record goes to a connection nothing else has written to: it always has room.
constexpr int kHandshakeWriteTimeoutMs = 1000;

}  // namespace

// m_tLastLeft starts at construction, so an idle period is measured from the server's start until
// the first console leaves.
CConsoleServer::CConsoleServer() : m_tLastLeft(Clock::now()) {}

// Stop also works when StartPipeServer never ran or failed, since every join is guarded by
// joinable().
CConsoleServer::~CConsoleServer() {
  Stop();
}

// The key and the sink are stored first, and the threads start only after the sockets open; on any
// failure no thread runs and Stop has nothing to join.
int CConsoleServer::StartPipeServer(const std::string& runtimeDir, platform::RegKey runtimeEnv,
                                    TaskSink queueTask, std::string* error) {
  m_runtimeEnv = std::move(runtimeEnv);
  m_queueTask = std::move(queueTask);
  // Both wake descriptors must exist before any thread starts: blocked reads and the writer's poll
  // end only through them.
  if (!m_stopWake.valid() || !m_writerWake.valid()) {
    if (error) *error = "cannot create the wake-up descriptors";
    return -EMFILE;
  }
  // Without its sockets no console can ever connect.
  if (int rc = m_pipe.Open(runtimeDir, error); rc != 0) return rc;
  m_writer = std::thread(&CConsoleServer::Writer, this);
  m_listener = std::thread(&CConsoleServer::Listener, this);
  return 0;
}

// m_bStop is set before the wake-ups, so every woken thread finds it set; Shutdown ends the
// listener's accept.
void CConsoleServer::RequestStop() {
  m_bStop = true;
  m_pipe.Shutdown();
  m_stopWake.Signal();
  m_writerWake.Signal();
}

// The listener is joined first so no new client appears. Each known client is then disconnected,
// which shuts down its request descriptor and ends its read. Clients not yet known end through
// m_stopWake. The client threads are joined next and the writer last.
void CConsoleServer::Stop() {
  RequestStop();
  if (m_listener.joinable()) m_listener.join();
  // The map is copied under the lock because Disconnect takes m_clientLock itself and erases from
  // the map.
  std::vector<std::shared_ptr<CClient>> known;
  {
    std::lock_guard lock(m_clientLock);
    for (auto& [pid, client] : m_mapClient) known.push_back(client);
  }
  for (const auto& client : known) Disconnect(client, nullptr);
  ReapThreads(true);
  if (m_writer.joinable()) m_writer.join();
}

// With bAll false, only threads whose pDone is set are joined; pDone is their last step, so each
// join returns at once. With bAll true, every thread is joined and this blocks until all end.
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
    // The wait has no timeout; only the pipe's Shutdown in RequestStop ends it.
    const int rc = m_pipe.AcceptNotification(conn, -1);
    if (rc == -ECANCELED || m_bStop) break;
    // Refused peers (another user, no visible pid, 20 consoles connected) were traced there.
    if (rc == ipc::kRefusedOtherUser || rc == ipc::kRefusedFull || rc == ipc::kRefusedNoPid) continue;
    if (rc != 0) {
      platform::Trace("[PipeServer] Connect to client failed.");
      // Other accept errors are retried after a pause, so a failing accept cannot spin the thread.
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    {
      // A console is counted at accept, before its hello. bCounted starts true, so Uncount removes
      // it exactly once.
      std::lock_guard count(m_countLock);
      ++m_nClients;
    }
    auto client = std::make_shared<CClient>(std::move(conn));
    // Reaping before each new thread keeps m_clientThreads close to the number of live client
    // threads.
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

int CConsoleServer::WriteHandshake(CClient& client, std::uint32_t dwCode) {
  std::lock_guard lock(m_clientLock);
  // Once Disconnect has run, no handshake is written to the closed connection; the caller sees
  // -EPIPE.
  if (client.bGone || !client.notify.valid()) return -EPIPE;
  return client.notify.WriteFeedback(ipc::MakeFeedback(ipc::kFeedbackControl, dwCode),
                                     kHandshakeWriteTimeoutMs);
}

// The thread's steps run in order: expect the request connection, greet, wait for it, record its
// descriptor, confirm, serve, and always disconnect at the end.
void CConsoleServer::ClientThread(std::shared_ptr<CClient> client) {
  const pid_t pid = client->pid;
  // Expected before the greeting, so a request connection that follows it at once is kept.
  if (m_pipe.ExpectRequest(pid) != 0) {
    platform::Trace("[PipeServer] Console pid = %d is already connecting; the second connection is closed.",
                    static_cast<int>(pid));
    Disconnect(client, nullptr);
    return;
  }
  if (WriteHandshake(*client, ipc::kControlGreeting) != 0) {
    // No request connection will follow a missing greeting, so the expectation is withdrawn.
    m_pipe.CancelRequest(pid);
    platform::Trace("[PipeServer] The greeting could not be written. pid = %d", static_cast<int>(pid));
    Disconnect(client, nullptr);
    return;
  }
  ipc::PipeConnection request;
  if (m_pipe.WaitRequest(pid, request) != 0) {
    if (!m_bStop)
      platform::Trace("[PipeServer] Console pid = %d did not connect its request pipe.",
                      static_cast<int>(pid));
    Disconnect(client, nullptr);
    return;
  }
  {
    std::lock_guard lock(m_clientLock);
    // Storing the descriptor lets a Disconnect from another thread shut it down and end the
    // blocking read in Serve.
    if (!client->bGone) client->requestFd = request.fd();
  }
  if (WriteHandshake(*client, ipc::kControlRequestConnected) != 0) {
    platform::Trace("[PipeServer] The request-pipe record could not be written. pid = %d",
                    static_cast<int>(pid));
  } else {
    Serve(client, request);
  }
  // Ended here whatever ended the conversation: the console's place is free at once.
  Disconnect(client, nullptr);
  {
    // Nobody may shut the descriptor down once it is closed (its number may be reused).
    std::lock_guard lock(m_clientLock);
    client->requestFd = -1;
  }
  request.Close();
}

void CConsoleServer::Serve(const std::shared_ptr<CClient>& client, ipc::PipeConnection& request) {
  const pid_t pid = client->pid;
  for (;;) {
    ipc::T_NAS_TASK task;
    // The read has no timeout; m_stopWake ends it with -ECANCELED.
    const int rc = request.ReadTask(task, -1, m_stopWake.get());
    if (rc == -ECANCELED) return;
    // Malformed or misattributed records are skipped; the connection stays open.
    if (rc == ipc::kRecordWrongSize) {
      platform::Trace("[PipeServer] Refused a record of the wrong size. pid = %d", static_cast<int>(pid));
      continue;
    }
    if (rc == ipc::kTaskNotFromPeer) {
      platform::Trace("[PipeServer] Refused a record that names another process. pid = %d",
                      static_cast<int>(pid));
      continue;
    }
    // A record of unknown kind is not a read failure: it goes on to CheckTask like any other.
    if (rc != 0 && rc != ipc::kRecordUnknownKind) {
      // kPeerClosed is the console closing normally, so only other errors are printed.
      if (rc != ipc::kPeerClosed) {
        std::printf("\nError occurred while reading from the client: %d", -rc);
        std::fflush(stdout);
        platform::Trace("Error occurred while reading from the client: %d", -rc);
      }
      Disconnect(client, "its request connection ended");
      return;
    }
    const char* pszWhy = "";
    // Records that CheckTask refuses are traced and dropped, and reading continues.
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
        // The later Disconnect in ClientThread then returns early, because bGone is already set.
        Disconnect(client, nullptr);
        platform::Trace("[PipeServer] Disconnect the client. pid = %d", static_cast<int>(pid));
        return;
      default:
        // All other kinds go to the task sink, which may refuse them when that console has too
        // many waiting.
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
    // The check under the lock keeps a client that was disconnected meanwhile from re-entering the
    // map.
    if (client->bGone) return;
    // The map key is the pid the hello names; the registry subkey below uses the connection's pid.
    std::shared_ptr<CClient>& slot = m_mapClient[task.dwProcessId];
    // The same process connected again: its earlier connection is over.
    if (slot && slot != client) replaced = slot;
    slot = client;
    // The stall clock starts at the hello.
    client->lastMoved = Clock::now();
  }
  // Disconnect takes m_clientLock, so the replaced console is ended after the lock is released.
  if (replaced) Disconnect(replaced, nullptr);
  std::string strName;
  ipc::HelloDisplayName(task, strName);
  platform::RegKey key;
  if (m_runtimeEnv.valid() && m_runtimeEnv.CreateSubkey(std::to_string(pid), key) == 0)
    key.SetString("DisplayName", strName);
}

void CConsoleServer::Disconnect(const std::shared_ptr<CClient>& client, const char* pszWhy) {
  bool bWasKnown = false;
  {
    std::lock_guard lock(m_clientLock);
    // bGone makes every later call return here, so uncounting and registry removal happen once per
    // client.
    if (client->bGone) return;
    client->bGone = true;
    auto it = m_mapClient.find(static_cast<std::uint32_t>(client->pid));
    // The entry is erased only while it is this client; a newer connection of the same pid that
    // replaced it in OnHello stays known, and keeps its registry entry.
    if (it != m_mapClient.end() && it->second == client) {
      m_mapClient.erase(it);
      bWasKnown = true;
    }
    client->queue.clear();
    client->notify.Shutdown();
    client->notify.Close();
    // The descriptor is only shut down, not closed: the client thread still reads it and closes it
    // itself.
    if (client->requestFd >= 0) ::shutdown(client->requestFd, SHUT_RDWR);
  }
  Uncount(*client);
  if (bWasKnown) DeleteRegistryEntry(client->pid);
  if (pszWhy != nullptr)
    platform::Trace("[PipeServer] The client does not exist, disconnect the client. pid = %d (%s)",
                    static_cast<int>(client->pid), pszWhy);
}

void CConsoleServer::Uncount(CClient& client) {
  // The exchange makes a second call a no-op; the guard keeps the count from going negative.
  if (!client.bCounted.exchange(false)) return;
  std::lock_guard count(m_countLock);
  if (m_nClients > 0) --m_nClients;
  // Example: two consoles leave; 2→1 leaves m_tLastLeft alone, 1→0 sets it to now.
  if (m_nClients == 0) m_tLastLeft = Clock::now();
}

void CConsoleServer::DeleteRegistryEntry(pid_t pid) {
  if (m_runtimeEnv.valid()) m_runtimeEnv.DeleteTree(std::to_string(pid));
}

// ---- notifications ----

bool CConsoleServer::EnqueueLocked(CClient& client, const std::shared_ptr<const FeedbackRun>& run) {
  // A console already marked for dropping takes nothing more; the writer will disconnect it.
  if (client.bGone || client.pszDrop != nullptr) return false;
  const bool bWasEmpty = client.queue.empty();
  if (!client.queue.Push(run)) {
    client.pszDrop = "it takes no records: its queue is full";
    return false;
  }
  // lastMoved is reset only when the queue was empty. While records wait, it keeps the time of the
  // last successful send, which the stall check measures.
  if (bWasEmpty) client.lastMoved = Clock::now();
  return true;
}

bool CConsoleServer::FlushLocked(CClient& client) {
  ipc::T_NAS_FEEDBACK record;
  // At most kWriteBurst records per call, so one fast console cannot hold the lock and the writer.
  // The rest go on the next round, since POLLOUT stays requested while its queue is not empty.
  for (std::size_t nSent = 0; nSent < kWriteBurst && !client.queue.empty(); ++nSent) {
    client.queue.Front().Expand(record);
    // Timeout 0: the write never waits under m_clientLock.
    const int rc = client.notify.WriteFeedback(record, 0);
    if (rc == -ETIMEDOUT) return true;  // the socket is full; the writer waits for room
    if (rc != 0) return false;
    client.lastMoved = Clock::now();
    client.queue.PopFront();
  }
  return true;
}

namespace {

std::shared_ptr<const FeedbackRun> OneRecord(std::uint32_t dwKind, std::uint32_t dwCode,
                                             const T_NAS_DATA* pData) {
  // One shared run can be appended to every console's queue without a copy each.
  auto run = std::make_shared<FeedbackRun>(1);
  run->front().dwKind = dwKind;
  run->front().dwCode = dwCode;
  if (pData != nullptr) run->front().data = CPackedRecord(*pData);
  return run;
}

}  // namespace

int CConsoleServer::Notify(std::uint32_t dwKind, std::uint32_t dwCode, const T_NAS_DATA* pData,
                           std::uint32_t dwProcessId) {
  auto records = OneRecord(dwKind, dwCode, pData);
  // The result is 0 only when the addressed console is known and refuses the record. A broadcast
  // or an unknown pid gives 1.
  int nResult = 1;
  {
    std::lock_guard lock(m_clientLock);
    if (dwProcessId != 0) {
      auto it = m_mapClient.find(dwProcessId);
      if (it != m_mapClient.end() && !EnqueueLocked(*it->second, records)) nResult = 0;
    } else {
      for (auto& [pid, client] : m_mapClient) EnqueueLocked(*client, records);
    }
  }
  m_writerWake.Signal();
  return nResult;
}

void CConsoleServer::NotifyTable(std::uint32_t dwKind, std::uint32_t dwCode,
                                 const std::vector<T_NAS_DATA>& table, std::uint32_t dwProcessId) {
  // An empty table queues nothing and wakes nobody.
  if (table.empty()) return;
  auto copy = std::make_shared<FeedbackRun>(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    CFeedbackItem& item = (*copy)[i];
    item.dwKind = dwKind;
    item.dwCode = dwCode;
    item.data = CPackedRecord(table[i]);
  }
  std::shared_ptr<const FeedbackRun> records = std::move(copy);
  {
    std::lock_guard lock(m_clientLock);
    if (dwProcessId != 0) {
      auto it = m_mapClient.find(dwProcessId);
      if (it != m_mapClient.end()) EnqueueLocked(*it->second, records);
    } else {
      for (auto& [pid, client] : m_mapClient) EnqueueLocked(*client, records);
    }
  }
  m_writerWake.Signal();
}

void CConsoleServer::Writer() {
  std::vector<std::shared_ptr<CClient>> clients;
  std::vector<pollfd> fds;
  std::vector<std::pair<std::shared_ptr<CClient>, const char*>> drop;
  while (!m_bStop) {
    clients.clear();
    fds.clear();
    drop.clear();
    {
      std::lock_guard lock(m_clientLock);
      // A snapshot is taken under the lock. Marked clients are collected and disconnected after
      // it, because Disconnect takes the lock itself.
      for (auto& [pid, client] : m_mapClient) {
        if (client->pszDrop != nullptr) {
          drop.emplace_back(client, client->pszDrop);
          continue;
        }
        clients.push_back(client);
        // Polled even with nothing to send: a hang-up shows at once.
        fds.push_back({client->notify.fd(), static_cast<short>(client->queue.empty() ? 0 : POLLOUT), 0});
      }
    }
    for (auto& [client, pszWhy] : drop) Disconnect(client, pszWhy);
    // After drops, the snapshot is rebuilt, so poll never watches a descriptor Disconnect has
    // closed.
    if (!drop.empty()) continue;
    // The wake descriptor goes last, so fds.back() is always it and fds[i] matches clients[i].
    fds.push_back({m_writerWake.get(), POLLIN, 0});
    const int n = ::poll(fds.data(), fds.size(), -1);
    if (n < 0 && errno != EINTR) {
      platform::Trace("[PipeServer] The writer cannot wait: %d", errno);
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    // It is drained before flushing, so a Signal sent during the flush still wakes the next poll.
    if (fds.back().revents != 0) m_writerWake.Drain();
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const short revents = fds[i].revents;
      if (revents == 0) continue;
      CClient& client = *clients[i];
      const char* pszWhy = nullptr;
      {
        std::lock_guard lock(m_clientLock);
        // A client may have been disconnected since the snapshot.
        if (client.bGone) continue;
        if ((revents & POLLOUT) != 0 && !FlushLocked(client)) {
          pszWhy = "a write failed";
        } else if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
          pszWhy = "its notification connection ended";
        }
      }
      if (pszWhy != nullptr) Disconnect(clients[i], pszWhy);
    }
  }
}

void CConsoleServer::CheckClients() {
  auto keepAlive = OneRecord(ipc::kFeedbackControl, ipc::kControlKeepAlive, nullptr);
  const auto now = Clock::now();
  {
    std::lock_guard lock(m_clientLock);
    for (auto& [pid, client] : m_mapClient) {
      // The stall mark comes before the keep-alive. Example: records have waited 12 s since the
      // last send, so the console is marked, EnqueueLocked refuses the keep-alive, and the writer
      // drops it. A console with an empty queue just gets the keep-alive.
      if (!client->queue.empty() && now - client->lastMoved >= kStallLimit && client->pszDrop == nullptr)
        client->pszDrop = "it has taken no record for 10 s";
      EnqueueLocked(*client, keepAlive);
    }
  }
  m_writerWake.Signal();
}

bool CConsoleServer::HasClients() const {
  return ClientCount() > 0;
}

int CConsoleServer::ClientCount() const {
  std::lock_guard count(m_countLock);
  // The count includes accepted consoles that have not sent their hello yet.
  return m_nClients;
}

std::chrono::steady_clock::time_point CConsoleServer::LastClientLeft() const {
  std::lock_guard count(m_countLock);
  return m_tLastLeft;
}

std::size_t CConsoleServer::Queued(std::uint32_t dwProcessId) const {
  std::lock_guard lock(m_clientLock);
  auto it = m_mapClient.find(dwProcessId);
  return it == m_mapClient.end() ? 0 : it->second->queue.size();
}

}  // namespace quorvix::service
