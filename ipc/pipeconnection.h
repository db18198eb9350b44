// SPDX-License-Identifier: GPL-3.0-or-later
// One end of a console<->service connection, carrying whole records (one per message).
//
// The service writes T_NAS_FEEDBACK on a console's notification connection and reads
// T_NAS_TASK from its request connection; the console does the opposite. A connection is
// not locked inside: the service serialises the writes to one connection under its client
// lock, writing without waiting (a time-out of 0) from its per-console queues, and reads each
// connection from one thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>

#include "ipc/records.h"
#include "platform/fd.h"
#include "platform/msgsocket.h"

namespace quorvix::ipc {

// Socket names in the runtime directory. The notification socket is the one the service
// writes on (hence its name), the request socket the one it reads.
inline constexpr char kNotificationSocket[] = "BeaconryWrite";
inline constexpr char kRequestSocket[] = "BeaconryRead";

// The peer ended the connection (orderly or not).
inline constexpr int kPeerClosed = -ECONNRESET;
// A task whose process id is not the one of the process that sent it.
inline constexpr int kTaskNotFromPeer = -EACCES;

class PipeConnection {
 public:
  PipeConnection() = default;
  PipeConnection(platform::UniqueFd fd, platform::PeerCred peer) : fd_(std::move(fd)), peer_(peer) {}
  PipeConnection(PipeConnection&&) noexcept = default;
  PipeConnection& operator=(PipeConnection&&) noexcept = default;

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // The process at the other end, as the kernel saw it when it connected.
  const platform::PeerCred& peer() const { return peer_; }
  pid_t pid() const { return peer_.pid; }

  // Writes one record: 0; -EPIPE when the peer is gone; -ETIMEDOUT when it has not made
  // room within `timeoutMs` (< 0: no limit); another negative errno.
  int WriteFeedback(const T_NAS_FEEDBACK& record, int timeoutMs = -1);
  int WriteTask(const T_NAS_TASK& record, int timeoutMs = -1);

  // Reads one task (service side). 0 for a task of a known kind; kRecordUnknownKind with
  // `out` filled; kRecordWrongSize for a message that is not one task (refused, the
  // connection stays usable); kTaskNotFromPeer for a task that names another process than
  // the sender (refused); kPeerClosed; -ETIMEDOUT; -ECANCELED when `cancelFd` (>= 0)
  // becomes readable; another negative errno.
  int ReadTask(T_NAS_TASK& out, int timeoutMs = -1, int cancelFd = -1);
  // Reads one feedback record (console side); results as ReadTask, without the sender check.
  int ReadFeedback(T_NAS_FEEDBACK& out, int timeoutMs = -1, int cancelFd = -1);

  // Ends the connection in both directions: a thread blocked reading it returns
  // kPeerClosed, the peer sees the end. The descriptor itself is closed by Close().
  void Shutdown();
  void Close();

 private:
  friend class PipeServer;
  // Keeps one of the server's console places taken for the life of the connection.
  struct Slot {
    explicit Slot(std::shared_ptr<std::atomic<int>> count) : count(std::move(count)) {}
    ~Slot() { count->fetch_sub(1); }
    std::shared_ptr<std::atomic<int>> count;
  };

  platform::UniqueFd fd_;
  platform::PeerCred peer_;
  std::unique_ptr<Slot> slot_;
};

}  // namespace quorvix::ipc
