// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipc/pipeclient.h"

#include <unistd.h>

#include <thread>

#include "platform/trace.h"

namespace quorvix::ipc {
namespace {

int ConnectOnce(const std::string& path, int timeoutMs, PipeConnection& out) {
  platform::UniqueFd fd;
  // Either failure returns before `out` is touched, so it changes only on success.
  if (int rc = platform::ConnectMessageSocket(path, timeoutMs, fd); rc != 0) return rc;
  platform::PeerCred peer;
  if (int rc = platform::GetPeerCred(fd.get(), peer); rc != 0) return rc;
  // The runtime directory already keeps other users out; a service of another user here
  // would mean the directory is not what it should be.
  if (peer.uid != ::geteuid()) {
    platform::Trace("[PipeClient] Refused a service of another user: uid = %u",
                    static_cast<unsigned>(peer.uid));
    return kServiceOfOtherUser;
  }
  out = PipeConnection(std::move(fd), peer);
  return 0;
}

int Connect(const std::string& runtimeDir, const char* name, const RetryPlan& plan, PipeConnection& out) {
  const std::string path = runtimeDir + "/" + name;
  // Returned unchanged when plan.attempts is 0 or less, since then no attempt is made.
  int rc = -EINVAL;
  for (int attempt = 1; attempt <= plan.attempts; ++attempt) {
    if (plan.cancel != nullptr) {
      // The wait before each attempt, the first included, can be ended by the event; then no
      // further attempt is made.
      if (plan.cancel->WaitFor(plan.delay)) return -ECANCELED;
    } else if (plan.delay.count() > 0) {
      std::this_thread::sleep_for(plan.delay);
    }
    if (plan.beforeAttempt) plan.beforeAttempt(attempt);
    // Example: 3 attempts with a 500 ms delay wait at least 1.5 s before the third try; the third
    // failure's error is what the caller gets.
    rc = ConnectOnce(path, plan.connectTimeoutMs, out);
    if (rc == 0) return 0;
    // Since success returns at once, the attempt number passed here equals the number of failures
    // so far.
    if (plan.afterFailure) plan.afterFailure(attempt, rc);
  }
  return rc;
}

}  // namespace

int ConnectNotification(const std::string& runtimeDir, const RetryPlan& plan, PipeConnection& out) {
  return Connect(runtimeDir, kNotificationSocket, plan, out);
}

int ConnectRequest(const std::string& runtimeDir, const RetryPlan& plan, PipeConnection& out) {
  return Connect(runtimeDir, kRequestSocket, plan, out);
}

}  // namespace quorvix::ipc
