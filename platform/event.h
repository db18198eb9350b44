// SPDX-License-Identifier: GPL-3.0-or-later
// Manual-reset event: once set it stays set, and every waiter passes, until Reset().
//
// A consumer that sleeps on an event while a producer fills a queue must not lose an item
// added between its emptiness check and its wait: reset first, check the queue again, and
// wait only when it is still empty.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorvix::platform {

class Event {
 public:
  explicit Event(bool initiallySet = false) : set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // Waits until the event is set.
  void Wait() const;
  // Waits at most `timeout`; true when the event is set, false on time-out.
  bool WaitFor(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;  // guards set_; a leaf lock, nothing is taken under it
  mutable std::condition_variable changed_;
  bool set_;
};

}  // namespace quorvix::platform
