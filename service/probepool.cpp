// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/probepool.h"

#include "platform/threadpriority.h"

namespace quorvix::service {

CProbePool::CProbePool(int nThreads, std::size_t nMaxQueued, Handler handler)
    : m_nMaxQueued(nMaxQueued), m_handler(std::move(handler)) {
  // Each worker runs Worker until Stop; the pool holds nThreads threads from here on.
  for (int i = 0; i < nThreads; ++i) m_threads.emplace_back(&CProbePool::Worker, this);
}

CProbePool::~CProbePool() {
  Stop();
}

bool CProbePool::Submit(CPackedRecord record) {
  // A record without data has no host id to key it by.
  if (record.empty()) return false;
  {
    std::lock_guard lock(m_queueLock);
    if (m_bStop) return false;
    CHostKey host(record.HostId());
    // A server already waiting keeps its place and count; only its record is replaced, and no
    // notify is needed because the entry is already in the queue.
    if (auto same = m_waiting.find(host); same != m_waiting.end()) {
      *same->second = std::move(record);
      return true;
    }
    // The cap counts servers, since a server that is already waiting never adds an entry.
    if (m_queue.size() >= m_nMaxQueued) return false;
    m_queue.push_back(std::move(record));
    m_waiting.emplace(host, std::prev(m_queue.end()));
  }
  m_queued.notify_one();
  return true;
}

void CProbePool::Stop() {
  // Raised before the lock is taken, so probes already running see it while Stop waits to join
  // them.
  m_bCancel = true;
  {
    std::lock_guard lock(m_queueLock);
    m_bStop = true;
    m_waiting.clear();
    m_queue.clear();
  }
  m_queued.notify_all();
  for (std::thread& t : m_threads)
    if (t.joinable()) t.join();
  // Emptied, so the Stop in the destructor, after an explicit one, has nothing left to join.
  m_threads.clear();
}

std::size_t CProbePool::Queued() const {
  std::lock_guard lock(m_queueLock);
  return m_queue.size();
}

void CProbePool::Worker() {
  // A probe can wait; the packet path cannot. Under a flood of announcements the workers would
  // otherwise take the CPU the event thread needs to keep up with the socket.
  platform::LowerThreadPriority();
  for (;;) {
    CPackedRecord record;
    {
      std::unique_lock lock(m_queueLock);
      m_queued.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
      if (m_bStop) return;
      record = std::move(m_queue.front());
      // Unmarked under the lock, so an announcement that comes during this probe queues a new
      // record.
      m_waiting.erase(CHostKey(record.HostId()));
      m_queue.pop_front();
    }
    // Runs without the lock, so Submit is never blocked by a probe.
    m_handler(record);
  }
}

}  // namespace quorvix::service
