// SPDX-License-Identifier: GPL-3.0-or-later
// The service's end of the console connections.
//
// Each console makes two connections: first to the notification socket (the service
// writes to it), then, after the greeting, to the request socket (the service reads it).
// The two are paired by the connecting process's pid as the kernel reports it, never by
// the order in which they arrive, so consoles that connect at the same moment are never
// cross-wired. Only processes of the service's own user are accepted, and at most
// kMaxConsoles consoles at a time.
//
// How the service uses it (service/consoleserver.h: one listener thread, one reader thread per
// console, one writer thread for all of them):
//
//   listener:  server.AcceptNotification(conn)          -> pid = conn.pid(); start a client thread
//   client:    server.ExpectRequest(pid)                 before the greeting, so nothing is missed
//              conn.WriteFeedback({0, 0}, timeout)       the greeting (nothing else writes yet)
//              server.WaitRequest(pid, request, timeout) the console's request connection
//              conn.WriteFeedback({0, 1}, timeout); then read tasks from `request`
//   writer:    everything after the handshake: each console has its own bounded outgoing queue,
//              and the writer sends from it with WriteFeedback(record, 0), which never waits;
//              a full socket leaves the record queued until poll() reports room. A console
//              whose queue overflows, or that stops taking records, is disconnected alone.
//
// A console that never makes its request connection is a half-open pair: WaitRequest
// gives up after its time-out and the caller closes the notification connection.
//
// Thread-safe; the object must outlive every thread that uses it. It takes no lock of the
// caller's: call it without holding any of the service's locks.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ipc/pipeconnection.h"
#include "platform/fd.h"
#include "platform/msgsocket.h"

namespace quorvix::ipc {

inline constexpr int kMaxConsoles = 20;
// A console makes its request connection within about a second of the greeting.
inline constexpr std::chrono::milliseconds kPairTimeout{5000};

// Refusals of AcceptNotification; the peer has been closed and traced, wait for the next.
inline constexpr int kRefusedOtherUser = -EPERM;
inline constexpr int kRefusedFull = -EUSERS;
inline constexpr int kRefusedNoPid = -ESRCH;  // a peer whose pid this service cannot see

class PipeServer {
 public:
  explicit PipeServer(int maxConsoles = kMaxConsoles);
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Creates both sockets in `runtimeDir`. Sockets left by a service that is gone are
  // replaced; -EADDRINUSE when another service listens there. 0 or a negative errno, with
  // a message in `*error`.
  int Open(const std::string& runtimeDir, std::string* error = nullptr);

  // Waits for the next console on the notification socket. 0 with `out` set (its peer
  // checked; it holds one of the console places until it is closed); kRefusedOtherUser,
  // kRefusedFull or kRefusedNoPid when a console was turned away; -ETIMEDOUT after
  // `timeoutMs` (< 0: no limit); -ECANCELED after Shutdown(); another negative errno.
  int AcceptNotification(PipeConnection& out, int timeoutMs = -1);

  // Announces that the console `pid` is about to be greeted and will connect its request
  // socket. -EBUSY when a request connection is already expected from that pid;
  // -ECANCELED after Shutdown().
  int ExpectRequest(pid_t pid);

  // Waits for the request connection of console `pid` (announced by ExpectRequest). 0 with
  // `out` set; -ETIMEDOUT (the expectation is dropped); -ECANCELED after Shutdown();
  // -ENOENT when nothing was expected from `pid`. Connections that arrive for a pid nobody
  // expects, or from another user, are refused while waiting.
  int WaitRequest(pid_t pid, PipeConnection& out, std::chrono::milliseconds timeout = kPairTimeout);

  // Drops the expectation for `pid` (the greeting could not be written, say).
  void CancelRequest(pid_t pid);

  // Wakes every blocked call; from now on they all return -ECANCELED.
  void Shutdown();

  // Consoles holding a place: accepted notification connections not yet closed.
  int activeConsoles() const { return active_->load(); }

 private:
  struct Expected {
    bool ready = false;
    PipeConnection connection;
  };

  // Accepts one request connection (waiting at most `timeoutMs`) and hands it to the
  // console that expects it. 0, or the accept's error.
  int AcceptRequestOnce(int timeoutMs);
  void RemoveSockets();

  const int maxConsoles_;
  platform::UniqueFd notifyListener_;
  platform::UniqueFd requestListener_;
  std::string notifyPath_;
  std::string requestPath_;
  dev_t notifyDev_ = 0, requestDev_ = 0;
  ino_t notifyIno_ = 0, requestIno_ = 0;
  platform::WakeFd wake_;
  std::shared_ptr<std::atomic<int>> active_ = std::make_shared<std::atomic<int>>(0);

  // Lock order: mutex_ is a leaf; no other lock is taken while it is held, and no socket
  // call blocks under it.
  std::mutex mutex_;                 // guards expected_, accepting_, shutdown_
  std::condition_variable changed_;  // an expectation was filled, or the acceptor left
  std::map<pid_t, Expected> expected_;
  bool accepting_ = false;  // one waiter at a time accepts for all of them
  bool shutdown_ = false;
};

}  // namespace quorvix::ipc
