// SPDX-License-Identifier: GPL-3.0-or-later
// The pipe server: the consoles' connections, their requests, and the notifications the
// service sends them.
//
// A console is "connected" (counted in m_nClients) from its accepted notification
// connection until it is disconnected; it is "known" (in m_mapClient, reachable by Notify,
// listed in the registry-like store) from its hello until then. A console is disconnected by
// its goodbye, by the end of either of its connections (seen at once: the reader sees the
// request connection end, the writer a hang-up of the notification connection), by a full
// outgoing queue, by a queue that has not moved for kStallLimit, or by a failed handshake.
//
// No thread ever waits on a console: Notify only appends to that console's bounded outgoing
// queue; the writer thread sends from the queues without blocking, whenever a console's
// socket has room. Each queue is first in first out, so every console gets the records in
// the order the service produced them (a scan's Added records before its "finished"), except
// that a server's newer Updated or Status Updated takes the place of an older one that still
// waits (outgoingqueue.h): a console that reads slowly gets the latest state of each server,
// and traffic of the servers, forged or not, cannot grow its queue beyond the table's size.
//
// Lock order (outermost first): the table, scan-list and pending-task locks (CNasMonitor,
// CPendingTasks) -> m_clientLock -> m_countLock. m_threadsLock is a leaf. No code holding
// m_clientLock takes any lock but m_countLock, and no code holding it blocks: the sends
// under it are non-blocking.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/pipeconnection.h"
#include "ipc/pipeserver.h"
#include "platform/msgsocket.h"
#include "platform/regstore.h"
#include "service/notifier.h"
#include "service/outgoingqueue.h"

namespace quorvix::service {

// The registry-like key with one subkey per known console.
inline constexpr char kRuntimeEnvironmentKey[] = "SOFTWARE\\QUORVIX\\Beaconry\\Runtime Environment";

// Records one console may have waiting. The queue's rules leave each server at most its Added,
// Updated, Status Updated and Removed waiting, whatever the server sends; with a table re-send
// on top, a full table (4096 servers) fits. A console that falls further behind has stopped
// reading, or asks for re-sends faster than it reads them, and is disconnected.
inline constexpr std::size_t kMaxOutgoingRecords = 5 * 4096;
// A console whose queue has not moved for this long has stopped reading (checked with the
// keep-alive).
inline constexpr std::chrono::seconds kStallLimit{10};
// Records sent to one console before the writer turns to the next.
inline constexpr std::size_t kWriteBurst = 64;

class CConsoleServer : public INasNotifier {
 public:
  using TaskSink = std::function<void(const ipc::T_NAS_TASK&)>;

  CConsoleServer();
  ~CConsoleServer() override;
  CConsoleServer(const CConsoleServer&) = delete;
  CConsoleServer& operator=(const CConsoleServer&) = delete;

  // Opens both sockets in runtimeDir and starts the listener and the writer; requests of
  // kind 2 and up go to `queueTask`. `runtimeEnv` is the open "Runtime Environment" key (may
  // be invalid: registry failures are ignored). 0, or a negative errno with a message in *error.
  int StartPipeServer(const std::string& runtimeDir, platform::RegKey runtimeEnv, TaskSink queueTask,
                      std::string* error = nullptr);
  // Wakes every thread of the server; Stop() joins them.
  void RequestStop();
  // Stops the listener, every client thread and the writer, closes every connection, joins.
  void Stop();

  int Notify(std::uint32_t dwKind, std::uint32_t dwCode, const T_NAS_DATA* pData,
             std::uint32_t dwProcessId) override;
  void NotifyTable(std::uint32_t dwKind, std::uint32_t dwCode, const std::vector<T_NAS_DATA>& table,
                   std::uint32_t dwProcessId) override;

  // The keep-alive: a record to every known console; consoles that stopped reading are
  // disconnected.
  void CheckClients();
  bool HasClients() const;
  int ClientCount() const;
  // When the count last fell to 0 (the server's start while nobody ever connected).
  std::chrono::steady_clock::time_point LastClientLeft() const;
  // Records waiting for the console `pid` (0 when it is not known).
  std::size_t Queued(std::uint32_t dwProcessId) const;

 private:
  struct CClient {
    explicit CClient(ipc::PipeConnection conn) : pid(conn.pid()), notify(std::move(conn)) {}
    const pid_t pid;
    // Under m_clientLock: the notification connection (written and closed only there), the
    // request connection's descriptor while the client thread reads it (to end that read),
    // the outgoing queue and its bookkeeping.
    ipc::PipeConnection notify;
    int requestFd = -1;
    COutgoingQueue queue{kMaxOutgoingRecords};
    std::chrono::steady_clock::time_point lastMoved;
    const char* pszDrop = nullptr;  // why the writer must disconnect it
    bool bGone = false;
    std::atomic<bool> bCounted{true};
  };
  struct CClientThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> pDone;
  };

  void Listener();
  void Writer();
  void ClientThread(std::shared_ptr<CClient> client);
  void Serve(const std::shared_ptr<CClient>& client, ipc::PipeConnection& request);
  void OnHello(const std::shared_ptr<CClient>& client, const ipc::T_NAS_TASK& task);
  // Writes a handshake record to a console that is not known yet (nothing else writes to it).
  int WriteHandshake(CClient& client, std::uint32_t dwCode);
  // Appends to a console's queue; caller holds m_clientLock. False when the console is gone
  // or its queue is full (it is then marked for the writer to disconnect).
  bool EnqueueLocked(CClient& client, const std::shared_ptr<const FeedbackRun>& run);
  // Sends what the socket takes without waiting; caller holds m_clientLock. False when the
  // connection failed.
  bool FlushLocked(CClient& client);
  // Ends a console: out of the map, both connections ended, uncounted, its registry entry
  // removed (when it still was the known console of its pid). Idempotent; takes m_clientLock.
  void Disconnect(const std::shared_ptr<CClient>& client, const char* pszWhy);
  void Uncount(CClient& client);
  void DeleteRegistryEntry(pid_t pid);
  void ReapThreads(bool bAll);

  ipc::PipeServer m_pipe;
  platform::RegKey m_runtimeEnv;
  TaskSink m_queueTask;
  platform::WakeFd m_stopWake;  // signalled by RequestStop(): blocked reads end
  std::atomic<bool> m_bStop{false};
  std::thread m_listener;

  std::mutex m_threadsLock;  // guards m_clientThreads; a leaf
  std::list<CClientThread> m_clientThreads;

  // The client lock: guards m_mapClient and every CClient's guarded members.
  mutable std::mutex m_clientLock;
  std::map<std::uint32_t, std::shared_ptr<CClient>> m_mapClient;

  // The writer: sends the queues and watches every notification connection for a hang-up.
  std::thread m_writer;
  platform::WakeFd m_writerWake;  // something was queued, or stop; drained by the writer

  // The client-count lock.
  mutable std::mutex m_countLock;
  int m_nClients = 0;
  std::chrono::steady_clock::time_point m_tLastLeft;
};

}  // namespace quorvix::service
