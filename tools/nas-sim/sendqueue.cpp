// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/nas-sim/sendqueue.h"

#include "platform/trace.h"
#include "protocol/errors.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/transport.h"

namespace quorvix::nassim {

// A negative rate is treated like 0, so the queue sends unpaced.
CSendQueue::CSendQueue(int nPacePerSecond) : m_nPace(nPacePerSecond > 0 ? nPacePerSecond : 0) {}

CSendQueue::~CSendQueue() {
  Stop();
}

void CSendQueue::Start(CFleetState* pFleet) {
  m_pFleet = pFleet;
  // m_pFleet is set before the thread starts, so Run sees it without the lock; Start must come
  // before anything queued can run.
  m_thread = std::thread([this] { Run(); });
}

void CSendQueue::Stop() {
  {
    std::lock_guard lock(m_lock);
    m_bStop = true;
  }
  m_cvWork.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CSendQueue::Schedule(const T_SIM_ITEM& item) {
  {
    std::lock_guard lock(m_lock);
    // The ever-growing order number breaks ties between equal due times, so they run in scheduling
    // order.
    m_queue.push(T_ENTRY{item, m_nOrder++});
  }
  m_cvWork.notify_one();
}

void CSendQueue::Flush(std::chrono::milliseconds timeout) {
  const auto start = SimClock::now();
  std::unique_lock lock(m_lock);
  m_cvIdle.wait_until(lock, start + timeout, [&] {
    // Done when nothing is running and the earliest item is due after the call, so later items do
    // not hold Flush; an item due at 10 s does not block a flush made at 5 s.
    return m_bStop || (!m_bBusy && (m_queue.empty() || m_queue.top().item.due > start));
  });
}

void CSendQueue::Run() {
  std::unique_lock lock(m_lock);
  while (!m_bStop) {
    if (m_queue.empty()) {
      // The idle signal goes out each time the thread is about to wait, so Flush wakes when due
      // work runs out.
      m_cvIdle.notify_all();
      m_cvWork.wait(lock);
      continue;
    }
    const auto due = m_queue.top().item.due;
    if (due > SimClock::now()) {
      m_cvIdle.notify_all();
      // An earlier item scheduled meanwhile wakes this wait through m_cvWork, and the loop
      // reconsiders the new top.
      m_cvWork.wait_until(lock, due);
      continue;
    }
    const T_SIM_ITEM item = m_queue.top().item;
    m_queue.pop();
    m_bBusy = true;
    // The lock is dropped while the fleet runs the item, keeping the lock order: RunItem may take
    // the fleet's lock and call Schedule.
    lock.unlock();
    T_NAS_INFO record;
    if (m_pFleet->RunItem(item, &record)) Send(record);
    lock.lock();
    m_bBusy = false;
  }
  m_cvIdle.notify_all();
}

void CSendQueue::Pace() {
  if (m_nPace == 0) return;
  // A token bucket in its "virtual scheduling" form: a burst may go at once, after that one
  // packet per interval.
  const auto interval = std::chrono::duration_cast<SimClock::duration>(std::chrono::seconds(1)) / m_nPace;
  const auto now = SimClock::now();
  // After an idle spell the arrival time catches up with now, so quiet time never builds a larger
  // burst than kBurst.
  if (m_tat < now) m_tat = now;
  // Sleeping for less than a millisecond costs more than it paces: such a debt waits for the
  // next sleep worth taking.
  const auto earliest = m_tat - interval * (kBurst - 1);
  if (earliest > now + std::chrono::milliseconds(1)) std::this_thread::sleep_until(earliest);
  m_tat += interval;
}

void CSendQueue::Send(const T_NAS_INFO& record) {
  OwnedPacket packet;
  int rc = BuildPacket(packet.addr(), 512, &record);
  if (rc < 0) {
    quorvix::platform::Trace("[NasSim] cannot build a packet for %.20s: %s", record.szHostId,
                             ProtocolErrorText(rc));
    return;
  }
  Pace();
  rc = SendPacket(packet.get(), 0);
  if (rc < 0) {
    quorvix::platform::Trace("[NasSim] sending for %.20s failed: %d", record.szHostId, rc);
    return;
  }
  // Counted only after a successful send; packets that failed to build or send are not.
  m_nSent.fetch_add(1);
}

}  // namespace quorvix::nassim
