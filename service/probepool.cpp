// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/probepool.h"

#include <algorithm>
#include <cstring>

namespace quorvix::service {

CProbePool::CProbePool(int nThreads, std::size_t nMaxQueued, Handler handler)
    : m_nMaxQueued(nMaxQueued), m_handler(std::move(handler)) {
  for (int i = 0; i < nThreads; ++i) m_threads.emplace_back(&CProbePool::Worker, this);
}

CProbePool::~CProbePool() {
  Stop();
}

bool CProbePool::Submit(std::unique_ptr<T_NAS_DATA> record) {
  if (!record) return false;
  {
    std::lock_guard lock(m_queueLock);
    if (m_bStop) return false;
    auto same = std::find_if(m_queue.begin(), m_queue.end(), [&](const std::unique_ptr<T_NAS_DATA>& r) {
      return std::strncmp(r->szHostId, record->szHostId, sizeof r->szHostId) == 0;
    });
    if (same != m_queue.end()) {
      *same = std::move(record);
      return true;
    }
    if (m_queue.size() >= m_nMaxQueued) return false;
    m_queue.push_back(std::move(record));
  }
  m_queued.notify_one();
  return true;
}

void CProbePool::Stop() {
  m_bCancel = true;
  {
    std::lock_guard lock(m_queueLock);
    m_bStop = true;
    m_queue.clear();
  }
  m_queued.notify_all();
  for (std::thread& t : m_threads)
    if (t.joinable()) t.join();
  m_threads.clear();
}

std::size_t CProbePool::Queued() const {
  std::lock_guard lock(m_queueLock);
  return m_queue.size();
}

void CProbePool::Worker() {
  for (;;) {
    std::unique_ptr<T_NAS_DATA> record;
    {
      std::unique_lock lock(m_queueLock);
      m_queued.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
      if (m_bStop) return;
      record = std::move(m_queue.front());
      m_queue.pop_front();
    }
    m_handler(std::move(record));
  }
}

}  // namespace quorvix::service
