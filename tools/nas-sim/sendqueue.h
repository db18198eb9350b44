// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's sender: items the servers want sent (or done) at a time, carried out in time
// order by one thread. Packets leave through the protocol library's transport, so they are
// numbered, scrambled and sent from every allowed local address. The rate can be paced so
// that a receiver with an ordinary socket buffer keeps up with a large fleet.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "tools/nas-sim/fleetstate.h"

namespace quorvix::nassim {

class CSendQueue final : public ISimScheduler {
 public:
  // At most nPacePerSecond packets a second (in bursts of up to kBurst); 0 sends as fast as it can.
  explicit CSendQueue(int nPacePerSecond);
  ~CSendQueue() override;
  CSendQueue(const CSendQueue&) = delete;
  CSendQueue& operator=(const CSendQueue&) = delete;

  static constexpr int kBurst = 32;

  void Start(CFleetState* pFleet);
  // Waits (at most `timeout`) until everything that was due when it was called is done.
  void Flush(std::chrono::milliseconds timeout);
  void Stop();

  void Schedule(const T_SIM_ITEM& item) override;

  uint64_t PacketsSent() const { return m_nSent.load(); }

 private:
  struct T_ENTRY {
    T_SIM_ITEM item;
    uint64_t nOrder;  // first scheduled, first done among items due at the same time
    bool operator>(const T_ENTRY& o) const {
      return item.due != o.item.due ? item.due > o.item.due : nOrder > o.nOrder;
    }
  };

  void Run();
  void Pace();
  void Send(const T_NAS_INFO& record);

  const int m_nPace;
  CFleetState* m_pFleet = nullptr;
  SimClock::time_point m_tat{};  // pacing: theoretical arrival time of the next packet (sender thread only)
  std::atomic<uint64_t> m_nSent{0};

  // Guards m_queue, m_nOrder, m_bStop and m_bBusy. Taken inside the fleet's lock (Schedule);
  // never held while the fleet is called.
  std::mutex m_lock;
  std::condition_variable m_cvWork;
  std::condition_variable m_cvIdle;
  std::priority_queue<T_ENTRY, std::vector<T_ENTRY>, std::greater<T_ENTRY>> m_queue;
  uint64_t m_nOrder = 0;
  bool m_bStop = false;
  bool m_bBusy = false;
  std::thread m_thread;
};

}  // namespace quorvix::nassim
