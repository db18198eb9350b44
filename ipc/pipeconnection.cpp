// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipc/pipeconnection.h"

#include <sys/socket.h>

namespace quorvix::ipc {
namespace {

template <typename Record>
int Receive(int fd, Record& out, int timeoutMs, int cancelFd,
            int (*decode)(std::span<const std::byte>, Record&)) {
  // The buffer holds exactly one record, aligned for the record type.
  alignas(Record) std::byte buffer[sizeof(Record)];
  long n = platform::ReceiveMessage(fd, buffer, timeoutMs, cancelFd);
  // An orderly end (0 bytes) and a reset are both reported as kPeerClosed, which is -ECONNRESET
  // itself.
  if (n == 0 || n == -ECONNRESET) return kPeerClosed;
  if (n < 0) return static_cast<int>(n);
  // Only the n bytes received are decoded, so the decoder can tell a message of the wrong size.
  return decode(std::span<const std::byte>(buffer, static_cast<std::size_t>(n)), out);
}

}  // namespace

int PipeConnection::WriteFeedback(const T_NAS_FEEDBACK& record, int timeoutMs) {
  if (!fd_) return -EBADF;
  return platform::SendMessage(fd_.get(), RecordBytes(record), timeoutMs);
}

int PipeConnection::WriteTask(const T_NAS_TASK& record, int timeoutMs) {
  if (!fd_) return -EBADF;
  return platform::SendMessage(fd_.get(), RecordBytes(record), timeoutMs);
}

int PipeConnection::ReadTask(T_NAS_TASK& out, int timeoutMs, int cancelFd) {
  if (!fd_) return -EBADF;
  T_NAS_TASK task;
  int rc = Receive(fd_.get(), task, timeoutMs, cancelFd, &DecodeTask);
  // A task of an unknown kind still goes through the sender check and is handed out with its own
  // code.
  if (rc != 0 && rc != kRecordUnknownKind) return rc;
  // Results are routed by the process id in the task: a console may only speak for itself.
  if (peer_.pid > 0 && task.dwProcessId != static_cast<std::uint32_t>(peer_.pid)) return kTaskNotFromPeer;
  out = task;
  return rc;
}

int PipeConnection::ReadFeedback(T_NAS_FEEDBACK& out, int timeoutMs, int cancelFd) {
  if (!fd_) return -EBADF;
  return Receive(fd_.get(), out, timeoutMs, cancelFd, &DecodeFeedback);
}

void PipeConnection::Shutdown() {
  // The descriptor stays open, so another thread still using it gets an end of stream, not a
  // reused number.
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

void PipeConnection::Close() {
  // The slot is released with the descriptor, so the server's console count drops once per
  // connection, when it closes.
  fd_.reset();
  slot_.reset();
}

}  // namespace quorvix::ipc
