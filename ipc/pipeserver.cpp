// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipc/pipeserver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtimedir.h"
#include "platform/trace.h"

namespace quorvix::ipc {
namespace {

using Clock = std::chrono::steady_clock;

int ListenAt(const std::string& dir, const char* name, platform::UniqueFd& fd, std::string& path, dev_t& dev,
             ino_t& ino, int backlog, std::string* error) {
  path = dir + "/" + name;
  if (path.size() > platform::MaxSocketPath()) {
    if (error) *error = "socket path '" + path + "' is too long for a local socket";
    return -ENAMETOOLONG;
  }
  int rc = platform::ListenMessageSocket(path, backlog, fd);
  if (rc != 0) {
    if (error) {
      *error = rc == -EADDRINUSE ? "another service already listens on '" + path + "'"
                                 : "cannot listen on '" + path + "': " + std::strerror(-rc);
    }
    return rc;
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    dev = st.st_dev;
    ino = st.st_ino;
  }
  return 0;
}

}  // namespace

PipeServer::PipeServer(int maxConsoles) : maxConsoles_(maxConsoles) {}

// Shutdown signals every blocked call before RemoveSockets closes the listening descriptors and
// unlinks their files.
PipeServer::~PipeServer() {
  Shutdown();
  RemoveSockets();
}

// The wake descriptor is checked first because every accept waits on it too. The listen backlog is
// maxConsoles_. If the request socket fails, RemoveSockets also takes away the notification socket
// made just before, so Open leaves both sockets or neither.
int PipeServer::Open(const std::string& runtimeDir, std::string* error) {
  if (!wake_.valid()) {
    if (error) *error = "cannot create the wake-up descriptor";
    return -EMFILE;
  }
  if (int rc = platform::EnsurePrivateDir(runtimeDir, error); rc != 0) return rc;
  int rc = ListenAt(runtimeDir, kNotificationSocket, notifyListener_, notifyPath_, notifyDev_, notifyIno_,
                    maxConsoles_, error);
  if (rc == 0)
    rc = ListenAt(runtimeDir, kRequestSocket, requestListener_, requestPath_, requestDev_, requestIno_,
                  maxConsoles_, error);
  if (rc != 0) RemoveSockets();
  return rc;
}

void PipeServer::RemoveSockets() {
  // Remove a socket file only while it is still the one this server made.
  auto remove = [](platform::UniqueFd& fd, std::string& path, dev_t dev, ino_t ino) {
    struct stat st;
    // A listener that was never opened is not unlinked. Matching device and inode leaves a file
    // that another service has since created at the same path where it is.
    if (fd && ::lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) ::unlink(path.c_str());
    fd.reset();
  };
  remove(notifyListener_, notifyPath_, notifyDev_, notifyIno_);
  remove(requestListener_, requestPath_, requestDev_, requestIno_);
}

// Only the shutdown check runs under mutex_. The accept runs unlocked and is given wake_, so
// Shutdown can interrupt it.
int PipeServer::AcceptNotification(PipeConnection& out, int timeoutMs) {
  {
    std::lock_guard lock(mutex_);
    if (shutdown_) return -ECANCELED;
  }
  if (!notifyListener_) return -EBADF;
  platform::UniqueFd fd;
  platform::PeerCred peer;
  int rc = platform::AcceptMessageSocket(notifyListener_.get(), timeoutMs, fd, &peer, wake_.get());
  if (rc != 0) return rc;
  // Each refusal returns with the accepted descriptor still local, so it is closed as fd goes out
  // of scope.
  if (peer.uid != ::geteuid()) {
    platform::Trace("[PipeServer] Refused a console of another user: uid = %u, pid = %d",
                    static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid));
    return kRefusedOtherUser;
  }
  if (peer.pid <= 0) {
    platform::Trace("[PipeServer] Refused a console whose process id is not visible here.");
    return kRefusedNoPid;
  }
  // A place is reserved before the check, so two concurrent accepts cannot both take the last one.
  // With 20 places and 20 taken, fetch_add returns 20, which is at least 20, so the place is given
  // back and the console is refused.
  if (active_->fetch_add(1) >= maxConsoles_) {
    active_->fetch_sub(1);
    platform::Trace("[PipeServer] Refused console pid = %d: %d consoles are connected.",
                    static_cast<int>(peer.pid), maxConsoles_);
    return kRefusedFull;
  }
  out = PipeConnection(std::move(fd), peer);
  // The place reserved above goes with the connection, through its slot.
  out.slot_ = std::make_unique<PipeConnection::Slot>(active_);
  return 0;
}

int PipeServer::ExpectRequest(pid_t pid) {
  std::lock_guard lock(mutex_);
  if (shutdown_) return -ECANCELED;
  if (pid <= 0) return -EINVAL;
  // try_emplace inserts only when the pid is absent. A second announcement of the same pid gets
  // -EBUSY and leaves the first expectation untouched.
  return expected_.try_emplace(pid).second ? 0 : -EBUSY;
}

void PipeServer::CancelRequest(pid_t pid) {
  // It is declared before the lock, so it is destroyed after the lock is released. Any connection
  // moved into it is closed outside mutex_.
  PipeConnection dropped;  // closed after the lock is released
  std::lock_guard lock(mutex_);
  auto it = expected_.find(pid);
  if (it == expected_.end()) return;
  dropped = std::move(it->second.connection);
  expected_.erase(it);
}

// Refused connections still return 0, so WaitRequest loops and looks at its own expectation again.
int PipeServer::AcceptRequestOnce(int timeoutMs) {
  if (!requestListener_) return -EBADF;
  platform::UniqueFd fd;
  platform::PeerCred peer;
  int rc = platform::AcceptMessageSocket(requestListener_.get(), timeoutMs, fd, &peer, wake_.get());
  if (rc != 0) return rc;
  if (peer.uid != ::geteuid()) {
    platform::Trace("[PipeServer] Refused a request connection of another user: uid = %u, pid = %d",
                    static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid));
    return 0;
  }
  {
    std::lock_guard lock(mutex_);
    auto it = expected_.find(peer.pid);
    // Checking ready keeps a second connection from the same pid from replacing one that was
    // delivered but not yet taken.
    if (it != expected_.end() && !it->second.ready) {
      it->second.connection = PipeConnection(std::move(fd), peer);
      it->second.ready = true;
      return 0;
    }
  }
  platform::Trace("[PipeServer] Refused a request connection nobody expects: pid = %d",
                  static_cast<int>(peer.pid));
  return 0;
}

// Only one waiter at a time accepts, marked by accepting_. It delivers each connection to
// whichever pid it belongs to. The other waiters sleep on changed_ until they are notified or
// reach their deadline. Every pass rechecks this pid's own entry first.
int PipeServer::WaitRequest(pid_t pid, PipeConnection& out, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    auto it = expected_.find(pid);
    // The entry is also gone when CancelRequest removed it meanwhile.
    if (it == expected_.end()) return -ENOENT;
    if (it->second.ready) {
      out = std::move(it->second.connection);
      expected_.erase(it);
      return 0;
    }
    auto now = Clock::now();
    if (shutdown_ || now >= deadline) {
      // Erasing the entry means a connection from this pid that arrives later is refused.
      expected_.erase(it);
      return shutdown_ ? -ECANCELED : -ETIMEDOUT;
    }
    if (accepting_) {
      changed_.wait_until(lock, deadline);
      continue;
    }
    // Nobody accepts: this thread does, for every waiting console, until its own deadline.
    accepting_ = true;
    // Rounding up keeps a short remainder from becoming zero. For example, 400 µs left gives 1 ms,
    // not 0.
    int waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    // The lock is released because no socket call may block under mutex_. AcceptRequestOnce takes
    // mutex_ itself to fill an expectation.
    lock.unlock();
    int rc = AcceptRequestOnce(waitMs);
    lock.lock();
    accepting_ = false;
    // This wakes waiters whose connection may have arrived, and lets one of them take over
    // accepting.
    changed_.notify_all();
    if (rc != 0 && rc != -ETIMEDOUT && rc != -ECANCELED) {
      // A failing accept (out of descriptors, say) must not spin: pause a little.
      platform::Trace("[PipeServer] Accepting a request connection failed: %s", std::strerror(-rc));
      // The pause lasts until the earlier of the deadline and 100 ms from now.
      changed_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
    }
  }
}

void PipeServer::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    // Setting the flag under the lock keeps a waiter that is between its check and its wait from
    // missing it.
    shutdown_ = true;
  }
  wake_.Signal();
  changed_.notify_all();
}

}  // namespace quorvix::ipc
