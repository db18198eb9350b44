// SPDX-License-Identifier: GPL-3.0-or-later
// The web probes of announced servers, on a fixed set of worker threads.
//
// A flood of announcements can neither start threads nor fill memory: the number of
// workers is fixed, the queue holds at most one waiting record per server and a bounded
// number of servers. A server that announces again before its waiting probe started gets
// only the newer record probed; the older result would be stale anyway. The workers run at a
// lower priority than the rest of the service, so that probing never slows the packet path.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/hostkey.h"
#include "service/packedrecord.h"

namespace quorvix::service {

class CProbePool {
 public:
  using Handler = std::function<void(const CPackedRecord&)>;

  // Starts nThreads workers that run `handler` for each queued record.
  CProbePool(int nThreads, std::size_t nMaxQueued, Handler handler);
  ~CProbePool();
  CProbePool(const CProbePool&) = delete;
  CProbePool& operator=(const CProbePool&) = delete;

  // Queues a record. False (and the record dropped) when the queue is full or the pool
  // stopped.
  bool Submit(CPackedRecord record);

  // Raises the cancel flag (running probes end early), drops what waits, joins the workers.
  void Stop();

  // Set once Stop() begins; handlers pass it to ProbeUrl.
  const std::atomic<bool>* CancelFlag() const { return &m_bCancel; }

  std::size_t Queued() const;

 private:
  void Worker();

  const std::size_t m_nMaxQueued;
  const Handler m_handler;
  std::atomic<bool> m_bCancel{false};
  // m_queueLock is a leaf: the handler runs without it.
  mutable std::mutex m_queueLock;  // guards m_queue, m_waiting, m_bStop
  std::condition_variable m_queued;
  std::list<CPackedRecord> m_queue;
  // The waiting record of each server in m_queue, by host id: a flood of announcements finds
  // its server's record without walking the queue.
  std::unordered_map<CHostKey, std::list<CPackedRecord>::iterator, CHostKeyHash> m_waiting;
  bool m_bStop = false;
  std::vector<std::thread> m_threads;  // started in the constructor, joined by Stop()
};

}  // namespace quorvix::service
