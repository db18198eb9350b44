// SPDX-License-Identifier: GPL-3.0-or-later
// Message sockets: local AF_UNIX SOCK_SEQPACKET connections that keep record boundaries,
// one send is one message and one receive takes exactly one. They stand in for the
// message-mode named pipes between the service and its consoles.
//
// Results are 0 (or a byte count) on success and a negative errno on failure; nothing
// throws. Time-outs are in milliseconds; a negative time-out waits without limit. Sends
// use MSG_NOSIGNAL: a peer that went away yields -EPIPE, never SIGPIPE.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

#include "platform/fd.h"

namespace quorvix::platform {

// Who is at the other end of a connection, as the kernel saw it at connect time.
struct PeerCred {
  pid_t pid = 0;
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

// Longest socket path that fits sockaddr_un (without its terminating NUL).
std::size_t MaxSocketPath();

// Creates a listening socket at `path` (mode 0600). A socket file left by a process that
// is gone is replaced; when something still listens there the result is -EADDRINUSE, and
// a path that exists but is not a socket is never removed (-EEXIST).
int ListenMessageSocket(const std::string& path, int backlog, UniqueFd& out);

// Waits for a connection on `listener` and accepts it (close-on-exec) with the peer's
// credentials. -ETIMEDOUT after `timeoutMs`; -ECANCELED when `cancelFd` (>= 0) becomes
// readable, which lets another thread stop a blocked accept (see WakeFd).
int AcceptMessageSocket(int listener, int timeoutMs, UniqueFd& out, PeerCred* peer = nullptr,
                        int cancelFd = -1);

// Connects to the listening socket at `path`. -ENOENT or -ECONNREFUSED when nobody
// listens; -ETIMEDOUT when the listener's queue stays full for `timeoutMs`.
int ConnectMessageSocket(const std::string& path, int timeoutMs, UniqueFd& out);

// Credentials of the peer of a connected socket.
int GetPeerCred(int fd, PeerCred& out);

// Sends `message` as one message. 0 on success; -EPIPE when the peer is gone; -ETIMEDOUT
// when the peer does not make room within `timeoutMs`.
int SendMessage(int fd, std::span<const std::byte> message, int timeoutMs = -1);

// Receives one message that must be exactly `buffer.size()` bytes long. Returns the size
// on success; 0 when the peer closed the connection; -EMSGSIZE for a message of any other
// size (it is consumed and refused, the connection stays usable); -ETIMEDOUT; -ECANCELED
// when `cancelFd` (>= 0) becomes readable; another negative errno on failure.
long ReceiveMessage(int fd, std::span<std::byte> buffer, int timeoutMs = -1, int cancelFd = -1);

// Waits until `fd` is readable (1), the time-out passes (0) or `cancelFd` (>= 0) becomes
// readable (-ECANCELED). A hang-up or error on `fd` counts as readable: the next read
// reports it.
int WaitReadable(int fd, int timeoutMs, int cancelFd = -1);

// A descriptor that other threads can make readable, to cancel waits on sockets: once
// Signal() is called it stays readable.
class WakeFd {
 public:
  WakeFd();
  bool valid() const { return fd_.valid(); }
  int get() const { return fd_.get(); }
  void Signal();
  // Makes it unreadable again (for a waker that is used more than once).
  void Drain();

 private:
  UniqueFd fd_;
};

}  // namespace quorvix::platform
