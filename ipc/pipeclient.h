// SPDX-License-Identifier: GPL-3.0-or-later
// The console's end: connecting to the service's two sockets.
//
// The console connects the notification socket first, reads the greeting, then connects
// the request socket (see PipeServer). How often and how patiently it tries is the
// caller's choice, given as a RetryPlan; the service it reaches must run as the same user.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "ipc/pipeconnection.h"
#include "platform/event.h"

namespace quorvix::ipc {

struct RetryPlan {
  int attempts = 1;
  std::chrono::milliseconds delay{0};  // slept before every attempt, the first included
  int connectTimeoutMs = 1000;         // bound of one attempt when the service is busy
  // Called before each attempt with its number (1-based), and after each failed one with
  // the number of failures so far and the error (a console launches the service again
  // after every third failure).
  std::function<void(int attempt)> beforeAttempt;
  std::function<void(int failures, int error)> afterFailure;
  // When set, the wait before an attempt ends at once with -ECANCELED.
  const platform::Event* cancel = nullptr;
};

// A service of another user at the other end.
inline constexpr int kServiceOfOtherUser = -EPERM;

// Connects to the notification socket (the console reads it) in `runtimeDir`. 0 with `out`
// set, or the error of the last attempt: -ENOENT / -ECONNREFUSED when no service
// listens, -ETIMEDOUT, kServiceOfOtherUser, -ECANCELED.
int ConnectNotification(const std::string& runtimeDir, const RetryPlan& plan, PipeConnection& out);

// Connects to the request socket (the console writes it); results as above. Both
// connections report the service's pid in peer(): a console can check that they lead to
// the same process.
int ConnectRequest(const std::string& runtimeDir, const RetryPlan& plan, PipeConnection& out);

}  // namespace quorvix::ipc
