// SPDX-License-Identifier: GPL-3.0-or-later
// The task queue: requests of every console, carried out one after another by the single
// task thread, in arrival order.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "ipc/records.h"
#include "platform/event.h"

namespace quorvix::service {

class CTaskQueue {
 public:
  using Executor = std::function<void(const ipc::T_NAS_TASK&)>;

  CTaskQueue() = default;
  ~CTaskQueue();
  CTaskQueue(const CTaskQueue&) = delete;
  CTaskQueue& operator=(const CTaskQueue&) = delete;

  // Starts the task thread, which runs `execute` for each task.
  void Start(Executor execute);
  // Sets the stop flag, wakes the thread and joins it; what is still queued is dropped.
  void Stop();

  // Appends a task (from a pipe reader) and wakes the task thread.
  void Push(const ipc::T_NAS_TASK& task);

  std::size_t Size() const;

 private:
  void TaskThread();

  Executor m_execute;
  // The task-queue lock: a leaf, never held while a task runs or another lock is taken.
  mutable std::mutex m_queueLock;
  std::list<ipc::T_NAS_TASK> m_listTask;  // guarded by m_queueLock, first in first out
  platform::Event m_waitQueueEvent;       // "WaitQueueEvent", manual reset
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;
};

}  // namespace quorvix::service
