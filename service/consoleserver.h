// SPDX-License-Identifier: GPL-3.0-or-later
// The pipe server: the consoles' connections, their requests, and the notifications the
// service sends them.
//
// A console is "connected" (counted in m_nClients) from its accepted notification
// connection until its goodbye, a failed keep-alive, or a handshake or read that fails
// before its hello; it is "known" (in m_mapClient, reachable by Notify, listed in the
// registry-like store) from its hello until its goodbye or a failed keep-alive.
//
// Lock order: the table, scan-list and pending-task locks (CNasMonitor, CPendingTasks) are
// taken before m_clientLock; m_clientLock -> m_countLock. No code holding m_clientLock takes
// any other lock. Every write to a notification connection, and every close of one,
// happens under m_clientLock, so records never interleave and no descriptor is closed
// under a writer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ipc/pipeconnection.h"
#include "ipc/pipeserver.h"
#include "platform/msgsocket.h"
#include "platform/regstore.h"
#include "service/notifier.h"

namespace quorvix::service {

// The registry-like key with one subkey per known console.
inline constexpr char kRuntimeEnvironmentKey[] = "SOFTWARE\\QUORVIX\\Beaconry\\Runtime Environment";

// A console that has not taken a record for this long is treated as gone: the service
// never waits on one console for longer while it holds its locks.
inline constexpr int kNotifyWriteTimeoutMs = 5000;

class CConsoleServer : public INasNotifier {
 public:
  using TaskSink = std::function<void(const ipc::T_NAS_TASK&)>;

  CConsoleServer();
  ~CConsoleServer() override;
  CConsoleServer(const CConsoleServer&) = delete;
  CConsoleServer& operator=(const CConsoleServer&) = delete;

  // Opens both sockets in runtimeDir and starts the listener; requests of kind 2 and up go
  // to `queueTask`. `runtimeEnv` is the open "Runtime Environment" key (may be invalid:
  // registry failures are ignored). 0, or a negative errno with a message in *error.
  int StartPipeServer(const std::string& runtimeDir, platform::RegKey runtimeEnv, TaskSink queueTask,
                      std::string* error = nullptr);
  // Stops the listener and every client thread, closes every connection, joins.
  void Stop();

  int Notify(std::uint32_t dwKind, std::uint32_t dwCode, const T_NAS_DATA* pData,
             std::uint32_t dwProcessId) override;

  // The keep-alive: a record to every known console; those whose write fails are removed.
  void CheckClients();
  bool HasClients() const;
  int ClientCount() const;
  // When the count last fell to 0 (the server's start while nobody ever connected).
  std::chrono::steady_clock::time_point LastClientLeft() const;

 private:
  struct CClient {
    explicit CClient(ipc::PipeConnection conn) : pid(conn.pid()), notify(std::move(conn)) {}
    const pid_t pid;
    ipc::PipeConnection notify;  // written and closed only under m_clientLock
    bool bBroken = false;        // under m_clientLock: a write failed; left for the keep-alive
    std::atomic<bool> bCounted{true};
  };
  struct CClientThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> pDone;
  };

  void Listener();
  void ClientThread(std::shared_ptr<CClient> client);
  void Serve(const std::shared_ptr<CClient>& client, ipc::PipeConnection& request);
  void OnHello(const std::shared_ptr<CClient>& client, const ipc::T_NAS_TASK& task);
  void OnGoodbye(const std::shared_ptr<CClient>& client, const ipc::T_NAS_TASK& task);
  // Writes one record to a console; caller holds m_clientLock.
  int WriteLocked(CClient& client, const ipc::T_NAS_FEEDBACK& record);
  // Closes a console's notification connection; caller holds m_clientLock.
  static void CloseLocked(CClient& client);
  // Lowers the count once per connection, whoever notices first that it ended.
  void Uncount(CClient& client);
  // Ends a console that never became known (handshake failed, or it went away before its hello).
  void DropUnknown(const std::shared_ptr<CClient>& client);
  void DeleteRegistryEntry(pid_t pid);
  void ReapThreads(bool bAll);

  ipc::PipeServer m_pipe;
  platform::RegKey m_runtimeEnv;
  TaskSink m_queueTask;
  platform::WakeFd m_stopWake;  // signalled by Stop(): blocked reads end
  std::atomic<bool> m_bStop{false};
  std::thread m_listener;

  std::mutex m_threadsLock;  // guards m_clientThreads; a leaf
  std::list<CClientThread> m_clientThreads;

  // The client lock: guards m_mapClient and serialises every notification write.
  mutable std::mutex m_clientLock;
  std::map<std::uint32_t, std::shared_ptr<CClient>> m_mapClient;

  // The client-count lock.
  mutable std::mutex m_countLock;
  int m_nClients = 0;
  std::chrono::steady_clock::time_point m_tLastLeft;
};

}  // namespace quorvix::service
