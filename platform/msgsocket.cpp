// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/msgsocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quorvix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Turns a time-out into a deadline, so that retries after EINTR or a spurious wake-up do
// not restart the full wait.
class Deadline {
 public:
  explicit Deadline(int timeoutMs)
      : infinite_(timeoutMs < 0),
        end_(Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}
  // Milliseconds left for poll(): -1 without limit, 0 when passed.
  int Remaining() const {
    if (infinite_) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }

 private:
  bool infinite_;
  Clock::time_point end_;
};

int FillAddress(const std::string& path, sockaddr_un& addr) {
  if (path.empty() || path.find('\0') != std::string::npos) return -EINVAL;
  if (path.size() > MaxSocketPath()) return -ENAMETOOLONG;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return 0;
}

// True when `path` is a socket nobody listens on any more (its process ended).
bool IsStaleSocket(const std::string& path, const sockaddr_un& addr) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return false;
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return false;
  return errno == ECONNREFUSED;
}

}  // namespace

std::size_t MaxSocketPath() {
  return sizeof(sockaddr_un::sun_path) - 1;
}

int ListenMessageSocket(const std::string& path, int backlog, UniqueFd& out) {
  sockaddr_un addr;
  if (int rc = FillAddress(path, addr); rc != 0) return rc;
  // Non-blocking, so that an accept after poll() never hangs when the peer already left.
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return -errno;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EADDRINUSE) return -errno;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) return -EEXIST;
    if (!IsStaleSocket(path, addr)) return -EADDRINUSE;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -errno;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return -errno;
  }
  // The directory already keeps others out; the socket's own mode does not depend on
  // the umask either way.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), backlog) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    return -err;
  }
  out = std::move(fd);
  return 0;
}

int WaitReadable(int fd, int timeoutMs, int cancelFd) {
  Deadline deadline(timeoutMs);
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    int n = ::poll(fds, cancelFd >= 0 ? 2 : 1, deadline.Remaining());
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (cancelFd >= 0 && fds[1].revents != 0) return -ECANCELED;
    if (n == 0) return 0;
    if (fds[0].revents != 0) return 1;
  }
}

int GetPeerCred(int fd, PeerCred& out) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -errno;
  if (len != sizeof cred) return -EPROTO;
  out.pid = cred.pid;
  out.uid = cred.uid;
  out.gid = cred.gid;
  return 0;
}

int AcceptMessageSocket(int listener, int timeoutMs, UniqueFd& out, PeerCred* peer, int cancelFd) {
  Deadline deadline(timeoutMs);
  for (;;) {
    UniqueFd fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (fd) {
      if (peer != nullptr) {
        if (int rc = GetPeerCred(fd.get(), *peer); rc != 0) return rc;
      }
      out = std::move(fd);
      return 0;
    }
    switch (errno) {
      case EINTR:
      case ECONNABORTED:
        continue;
      case EAGAIN: {
        int rc = WaitReadable(listener, deadline.Remaining(), cancelFd);
        if (rc < 0) return rc;
        if (rc == 0) return -ETIMEDOUT;
        continue;
      }
      default:
        return -errno;
    }
  }
}

int ConnectMessageSocket(const std::string& path, int timeoutMs, UniqueFd& out) {
  sockaddr_un addr;
  if (int rc = FillAddress(path, addr); rc != 0) return rc;
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (timeoutMs == 0 ? SOCK_NONBLOCK : 0), 0));
  if (!fd) return -errno;
  // A local connect waits only while the listener's queue is full; the send time-out
  // bounds that wait.
  if (timeoutMs > 0) {
    timeval tv{timeoutMs / 1000, static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return -errno;
  }
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno == EAGAIN ? -ETIMEDOUT : -errno;
  if (timeoutMs > 0) {
    timeval none{0, 0};
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none) != 0) return -errno;
  } else if (timeoutMs == 0) {
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return -errno;
  }
  out = std::move(fd);
  return 0;
}

int SendMessage(int fd, std::span<const std::byte> message, int timeoutMs) {
  Deadline deadline(timeoutMs);
  for (;;) {
    ssize_t n = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<std::size_t>(n) == message.size() ? 0 : -EIO;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return -errno;
    pollfd p{fd, POLLOUT, 0};
    int rc = ::poll(&p, 1, deadline.Remaining());
    if (rc < 0 && errno != EINTR) return -errno;
    if (rc == 0) return -ETIMEDOUT;
    // Writable, hung up or in error: the next send tells which.
  }
}

long ReceiveMessage(int fd, std::span<std::byte> buffer, int timeoutMs, int cancelFd) {
  Deadline deadline(timeoutMs);
  for (;;) {
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n > 0) {
      // A longer message was cut to the buffer by the kernel: refuse it rather than hand
      // out a record that only looks whole.
      if ((msg.msg_flags & MSG_TRUNC) != 0 || static_cast<std::size_t>(n) != buffer.size()) return -EMSGSIZE;
      return n;
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return -errno;
    int rc = WaitReadable(fd, deadline.Remaining(), cancelFd);
    if (rc < 0) return rc;
    if (rc == 0) return -ETIMEDOUT;
  }
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeFd::Signal() {
  uint64_t one = 1;
  // Fails only when the counter would overflow, and then it is readable anyway.
  [[maybe_unused]] ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

void WakeFd::Drain() {
  uint64_t count;
  [[maybe_unused]] ssize_t n = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace quorvix::platform
