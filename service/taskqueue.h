// SPDX-License-Identifier: GPL-3.0-or-later
// The task queue: requests of every console, carried out one after another by the single
// task thread, in arrival order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "ipc/records.h"
#include "platform/event.h"

namespace quorvix::service {

// Tasks one console may have waiting; a console that loops cannot grow the queue further,
// nor hold up the others' tasks for long.
inline constexpr std::size_t kMaxTasksPerConsole = 32;

class CTaskQueue {
 public:
  using Executor = std::function<void(const ipc::T_NAS_TASK&)>;

  CTaskQueue() = default;
  ~CTaskQueue();
  CTaskQueue(const CTaskQueue&) = delete;
  CTaskQueue& operator=(const CTaskQueue&) = delete;

  // Starts the task thread, which runs `execute` for each task.
  void Start(Executor execute);
  // Sets the stop flag and wakes the thread; Stop() joins it.
  void RequestStop();
  // Sets the stop flag, wakes the thread and joins it; what is still queued is dropped.
  void Stop();

  // Appends a task (from a pipe reader) and wakes the task thread. False (nothing queued)
  // when its console already has kMaxTasksPerConsole tasks waiting.
  bool Push(const ipc::T_NAS_TASK& task);

  std::size_t Size() const;

 private:
  void TaskThread();

  Executor m_execute;
  // The task-queue lock: a leaf, never held while a task runs or another lock is taken.
  mutable std::mutex m_queueLock;
  std::list<ipc::T_NAS_TASK> m_listTask;              // guarded by m_queueLock, first in first out
  std::map<std::uint32_t, std::size_t> m_perConsole;  // guarded by m_queueLock: queued tasks by pid
  platform::Event m_waitQueueEvent;                   // "WaitQueueEvent", manual reset
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;
};

}  // namespace quorvix::service
