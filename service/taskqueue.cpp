// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/taskqueue.h"

namespace quorvix::service {

CTaskQueue::~CTaskQueue() {
  Stop();
}

void CTaskQueue::Start(Executor execute) {
  m_execute = std::move(execute);
  m_bStop = false;
  m_thread = std::thread(&CTaskQueue::TaskThread, this);
}

void CTaskQueue::RequestStop() {
  m_bStop = true;
  m_waitQueueEvent.Set();
}

void CTaskQueue::Stop() {
  RequestStop();
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_queueLock);
  m_listTask.clear();
  m_perConsole.clear();
}

bool CTaskQueue::Push(const ipc::T_NAS_TASK& task) {
  {
    std::lock_guard lock(m_queueLock);
    std::size_t& nQueued = m_perConsole[task.dwProcessId];
    if (nQueued >= kMaxTasksPerConsole) return false;
    ++nQueued;
    m_listTask.push_back(task);
  }
  m_waitQueueEvent.Set();
  return true;
}

std::size_t CTaskQueue::Size() const {
  std::lock_guard lock(m_queueLock);
  return m_listTask.size();
}

void CTaskQueue::TaskThread() {
  while (!m_bStop) {
    // Reset before looking, so that a task pushed between the look and the wait sets the
    // event again and the wait returns at once: nothing queued is ever slept on.
    m_waitQueueEvent.Reset();
    ipc::T_NAS_TASK task;
    bool bHave = false;
    {
      std::lock_guard lock(m_queueLock);
      if (!m_listTask.empty()) {
        task = m_listTask.front();
        bHave = true;
      }
    }
    if (!bHave) {
      if (!m_bStop) m_waitQueueEvent.Wait();
      continue;
    }
    m_execute(task);
    std::lock_guard lock(m_queueLock);
    m_listTask.pop_front();
    auto it = m_perConsole.find(task.dwProcessId);
    if (it != m_perConsole.end() && --it->second == 0) m_perConsole.erase(it);
  }
}

}  // namespace quorvix::service
