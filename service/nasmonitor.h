// SPDX-License-Identifier: GPL-3.0-or-later
// The server table and what feeds it: the packet monitor (UDP receive loop), the event
// thread that applies announcements, answers and withdrawals to the table in arrival
// order, the web probes of announced servers, and the scan with its garbage check.
//
// Threads: the packet monitor only receives, parses and queues; the event thread runs
// OnNasEvent for packets (type 0) and for the probes' results (type 1); probe workers
// (CProbePool) run the probes at a low priority and hand their results to the event thread;
// Scan runs on the task thread; one garbage-clear thread per scan.
//
// Lock order (outermost first): m_tableLock -> m_scanLock -> the pending-task lock
// (CPendingTasks) -> the client lock -> the client-count lock (CConsoleServer). Notify is
// called with the table lock held; it only queues, so no lock here is ever held across a
// write to a console or a pause. m_eventLock is a leaf.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/event.h"
#include "protocol/transport.h"
#include "service/hostkey.h"
#include "service/nasdata.h"
#include "service/notifier.h"
#include "service/packedrecord.h"
#include "service/pendingtasks.h"
#include "service/probepool.h"

namespace quorvix::service {

// OnNasEvent types.
inline constexpr int kNasEventPacket = 0;      // a packet of interest arrived
inline constexpr int kNasEventProbesDone = 1;  // the web probes of an announcement finished

// Bounds that keep a flood of valid announcements from exhausting memory or threads.
inline constexpr std::size_t kMaxServers = 4096;        // table entries
inline constexpr std::size_t kMaxQueuedPackets = 4096;  // received, not yet applied
inline constexpr int kProbeThreads = 8;

// Receive buffer asked for the discovery socket: a scan of a large fleet answers in one burst.
inline constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

// A scan's stragglers: a server must answer within this time after the last request.
inline constexpr std::chrono::milliseconds kGarbageWait{1000};
// Longest the garbage check waits for the answers that arrived before its deadline to be
// applied (they always are unless the service is swamped).
inline constexpr std::chrono::milliseconds kGarbageCatchUp{5000};

class CNasMonitor {
 public:
  CNasMonitor(INasNotifier& notifier, CPendingTasks& pending);
  ~CNasMonitor();
  CNasMonitor(const CNasMonitor&) = delete;
  CNasMonitor& operator=(const CNasMonitor&) = delete;

  // Starts the probe workers, the event thread and the packet monitor on nPort (0: 8888),
  // and returns once the monitor listens (or gave up trying). False when it could not.
  bool Start(int nPort = 0);
  // Tells every thread of the monitor side to end; Stop() joins them.
  void RequestStop();
  // Ends every thread of the monitor side and joins it. The task thread must have ended:
  // it is the only other caller of Scan.
  void Stop();

  // Task kind 2, on the task thread: re-send the table to the asking console (a copy taken
  // under the table lock, sent by the console server later), broadcast three discovery
  // requests and start the garbage check.
  void Scan(std::uint32_t dwProcessId);

  // Applies one event to the table (see the .cpp). Runs entirely under the table lock.
  // Returns true when the record's server is in the table afterwards.
  bool OnNasEvent(int nType, T_NAS_DATA& data);

  std::size_t Count() const;

 private:
  static void OnPacketThunk(const T_NAS_INFO* pInfo, const std::uint8_t* pPacket, int nReceived, void* pUser);
  static void OnSocketThunk(int fd, void* pUser);
  void OnPacket(const T_NAS_INFO* pInfo, const std::uint8_t* pPacket, int nReceived);
  void PacketMonitor();
  void EventLoop();
  void Probe(const CPackedRecord& packed);
  void GarbageClear();
  std::vector<T_NAS_DATA>::iterator Find(const char (&szHostId)[ipc::kHostIdSize]);
  // Caller holds the table lock: erases one entry, or every entry `remove` picks, keeping
  // the index right.
  void EraseLocked(std::vector<T_NAS_DATA>::iterator it);
  void ReindexLocked();
  void MarkSeen(const char (&szHostId)[ipc::kHostIdSize]);
  // A probe worker's result, to be applied by the event thread.
  void PostProbesDone(CPackedRecord record);
  // Waits until every packet queued so far has been applied to the table.
  bool WaitApplied(std::chrono::milliseconds timeout);

  INasNotifier& m_notifier;
  CPendingTasks& m_pending;
  int m_nPort = kDiscoveryPort;

  // The table lock: m_vecNas, in order of first announcement, keyed by host id, and its
  // index (host id -> position), so that a flood of announcements costs no table walks.
  mutable std::mutex m_tableLock;
  std::vector<T_NAS_DATA> m_vecNas;
  std::unordered_map<CHostKey, std::size_t, CHostKeyHash> m_index;
  std::chrono::steady_clock::time_point m_tFullTraced;  // when "the table is full" was last traced

  // The scan-list lock: the host ids seen during the current scan, and whether one runs
  // (from its broadcast until its garbage check starts).
  std::mutex m_scanLock;
  std::unordered_set<CHostKey, CHostKeyHash> m_vecScan;  // a set: a server may answer many times
  bool m_bScanning = false;

  // The garbage-clear thread of the last scan. Only the task thread starts and joins it
  // (Stop() joins it after the task thread ended). m_bGarbageRunning stands for the thread handle
  // m_hGarbageThread of the original service ("the running garbage-clear thread, or none"): set
  // while a check is in progress, so a scan meanwhile re-sends the table but broadcasts nothing.
  std::thread m_garbageThread;
  std::atomic<bool> m_bGarbageRunning{false};
  platform::Event m_garbageEvent;  // "GarbageEvent", manual reset

  // The packet monitor and its stop flag (0 while running).
  std::thread m_monitorThread;
  std::atomic<int> m_nMonitorStop{0};
  platform::Event m_listening;        // the monitor's socket is bound, or the monitor ended
  std::atomic<bool> m_bBound{false};  // the monitor's socket is bound
  // Datagrams the system dropped for want of room (kept by the receive loop), and that count
  // when the last scan broadcast (written by the task thread before the garbage check starts,
  // read by that check).
  std::atomic<std::uint32_t> m_nDropped{0};
  std::uint32_t m_nDroppedAtScan = 0;

  // What the event thread applies to the table, in arrival order: packets from the monitor and
  // the results of the probe workers (only the event thread changes the table for them, so a
  // worker, which runs at a low priority, never holds the table lock).
  struct CEvent {
    int nType = kNasEventPacket;
    CPackedRecord record;
    bool bToProbe = false;  // a packet: an announcement with a portal to probe
  };
  std::mutex m_eventLock;  // guards m_events, m_bEventStop, m_nQueued, m_nApplied
  std::condition_variable m_eventQueued;
  std::condition_variable m_eventRoom;
  std::condition_variable m_eventApplied;
  std::deque<CEvent> m_events;
  bool m_bEventStop = false;
  std::uint64_t m_nQueued = 0;   // packets ever queued (probe results are not counted)
  std::uint64_t m_nApplied = 0;  // of those, applied to the table
  std::thread m_eventThread;

  platform::Event m_stopping;  // set by Stop(): pauses end early
  std::unique_ptr<CProbePool> m_probes;
};

}  // namespace quorvix::service
