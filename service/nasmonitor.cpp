// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/nasmonitor.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "platform/trace.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/textfield.h"
#include "service/networkstate.h"
#include "service/webprobe.h"

namespace quorvix::service {
namespace {

// Bits 12-13 of an interface's flags: its link state, 0 when it has no link.
constexpr std::uint32_t kNetifLinkMask = 0x3000;

int ProbedInterfaces(const T_NAS_INFO& info) {
  return std::min<int>(info.byNetifCount, kNasMaxNetifs);
}

}  // namespace

CNasMonitor::CNasMonitor(INasNotifier& notifier, CPendingTasks& pending)
    : m_notifier(notifier), m_pending(pending) {}

CNasMonitor::~CNasMonitor() {
  Stop();
}

bool CNasMonitor::Start(int nPort) {
  m_nPort = nPort == 0 ? kDiscoveryPort : nPort;
  m_probes =
      std::make_unique<CProbePool>(kProbeThreads, kMaxServers, [this](const CPackedRecord& r) { Probe(r); });
  // The table never moves: its cap is reserved once, and only the pages in use are resident (a
  // growing vector would hold the old and the new copy of a large table at once).
  {
    std::lock_guard lock(m_tableLock);
    m_vecNas.reserve(kMaxServers);
  }
  m_eventThread = std::thread(&CNasMonitor::EventLoop, this);
  m_nMonitorStop = 0;
  m_monitorThread = std::thread(&CNasMonitor::PacketMonitor, this);
  // Answers to a scan that starts right away must not arrive before anybody listens.
  m_listening.WaitFor(std::chrono::seconds(5));
  return m_bBound;
}

void CNasMonitor::RequestStop() {
  m_stopping.Set();
  m_garbageEvent.Set();
  {
    std::lock_guard lock(m_eventLock);
    m_bEventStop = true;
  }
  m_eventQueued.notify_all();
  m_eventRoom.notify_all();
  m_eventApplied.notify_all();
}

void CNasMonitor::Stop() {
  RequestStop();
  if (m_monitorThread.joinable()) {
    StopReceiver(&m_nMonitorStop, m_nPort);
    m_monitorThread.join();
  }
  if (m_eventThread.joinable()) {
    {
      std::lock_guard lock(m_eventLock);
      m_bEventStop = true;
      m_events.clear();
    }
    m_eventQueued.notify_all();
    m_eventRoom.notify_all();
    m_eventApplied.notify_all();
    m_eventThread.join();
  }
  if (m_probes) m_probes->Stop();
  // The garbage check sees its event and ends at once.
  m_garbageEvent.Set();
  if (m_garbageThread.joinable()) m_garbageThread.join();
}

std::size_t CNasMonitor::Count() const {
  std::lock_guard lock(m_tableLock);
  return m_vecNas.size();
}

// ---- packet monitor ----

void CNasMonitor::PacketMonitor() {
  platform::Trace("Execute PacketMonitor thread");
  T_RECEIVE_OPTIONS options;
  options.nRcvBufBytes = kReceiveBufferBytes;
  options.pfnOnSocket = &CNasMonitor::OnSocketThunk;
  options.pDropped = &m_nDropped;
  options.pInHand = &m_nInHand;
  ReceiveLoop(&m_nMonitorStop, &CNasMonitor::OnPacketThunk, this, m_nPort, 0, options);
  m_nSocket = -1;
  platform::Trace("PacketMonitor thread exit!");
  m_listening.Set();
}

void CNasMonitor::OnSocketThunk(int fd, void* pUser) {
  auto* self = static_cast<CNasMonitor*>(pUser);
  // SO_RCVBUF is capped by the system's limit; a privileged service may go beyond it.
  int nSize = 0;
  socklen_t nLen = sizeof nSize;
  ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &nSize, &nLen);
  if (nSize < kReceiveBufferBytes) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    nLen = sizeof nSize;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &nSize, &nLen);
  }
  platform::Trace("[PacketMonitor] Listening on port %d, receive buffer %d bytes", self->m_nPort, nSize);
  self->m_nSocket = fd;
  self->m_bBound = true;
  self->m_listening.Set();
}

void CNasMonitor::OnPacketThunk(const T_NAS_INFO* pInfo, const std::uint8_t* pPacket, int nReceived,
                                void* pUser) {
  static_cast<CNasMonitor*>(pUser)->OnPacket(pInfo, pPacket, nReceived);
}

void CNasMonitor::OnPacket(const T_NAS_INFO* pInfo, const std::uint8_t* pPacket, int nReceived) {
  const std::uint8_t byCommand = pInfo->byCommand;
  if (byCommand != kNasCmdAnnounce && byCommand != kNasCmdAnswer && byCommand != kNasCmdWithdraw) return;
  // Servers are known by their host id; a packet without one names no server.
  if (pInfo->szHostId[0] == '\0') return;

  // What the consoles will get of it, its packet cut to its length: the event thread parses the
  // packet again when it needs more (a new server, an answer), so that a waiting packet costs
  // its length rather than a 4 KB record.
  std::uint32_t dwWebState[kNasMaxNetifs];
  for (int i = 0; i < kNasMaxNetifs; ++i)
    dwWebState[i] = (pInfo->tNetif[i].dwFlags & kNetifLinkMask) != 0 ? ipc::kWebNotProbed : ipc::kWebNoLink;
  // The receive loop checked the length against what arrived; bytes beyond it are not the
  // packet's (the loop keeps its free-space marker there).
  const int nLength = std::min({PacketLength(pPacket), nReceived, kPacketMaxSize});
  CEvent event;
  event.nType = kNasEventPacket;
  event.record =
      CPackedRecord(dwWebState, ReadTextField(pInfo->szHostId), pPacket, static_cast<std::size_t>(nLength));
  if (byCommand == kNasCmdAnnounce)
    for (int i = 0; i < ProbedInterfaces(*pInfo); ++i)
      event.bToProbe = event.bToProbe || dwWebState[i] == ipc::kWebNotProbed;

  std::unique_lock lock(m_eventLock);
  // A full queue holds the monitor back; the socket's buffer takes the burst meanwhile.
  m_eventRoom.wait(lock, [this] { return m_bEventStop || m_events.size() < kMaxQueuedPackets; });
  if (m_bEventStop) return;
  m_events.push_back(std::move(event));
  ++m_nQueued;
  lock.unlock();
  m_eventQueued.notify_one();
}

void CNasMonitor::PostProbesDone(CPackedRecord record) {
  {
    // Past the bound: each probe worker posts one result at a time, so at most kProbeThreads
    // results go beyond it, and a worker never waits for the packet path.
    std::lock_guard lock(m_eventLock);
    if (m_bEventStop) return;
    CEvent event;
    event.nType = kNasEventProbesDone;
    event.record = std::move(record);
    m_events.push_back(std::move(event));
  }
  m_eventQueued.notify_one();
}

void CNasMonitor::EventLoop() {
  // One record, reused: the event thread applies one event at a time.
  auto record = std::make_unique<T_NAS_DATA>();
  for (;;) {
    CEvent event;
    {
      std::unique_lock lock(m_eventLock);
      m_eventQueued.wait(lock, [this] { return m_bEventStop || !m_events.empty(); });
      if (m_bEventStop) return;
      event = std::move(m_events.front());
      m_events.pop_front();
    }
    m_eventRoom.notify_one();
    event.record.Unpack(*record);
    if (event.nType == kNasEventProbesDone) {
      OnNasEvent(kNasEventProbesDone, *record);
      continue;
    }

    const bool bInTable = OnNasEvent(kNasEventPacket, *record);
    {
      std::lock_guard lock(m_eventLock);
      ++m_nApplied;
    }
    m_eventApplied.notify_all();
    if (record->byPacket[kPktOffCommand] != kNasCmdAnnounce || !bInTable) continue;
    if (!event.bToProbe) {
      OnNasEvent(kNasEventProbesDone, *record);
    } else if (!m_probes->Submit(std::move(event.record))) {
      platform::Trace(
          "[PacketMonitor] Too many servers wait for a web probe; one announcement is not probed.");
    }
  }
}

void CNasMonitor::Probe(const CPackedRecord& packed) {
  // Runs only on the probe workers, which end (and destroy their prober) in Stop(), before the
  // service cleans libcurl up.
  thread_local CWebProber prober;
  thread_local std::unique_ptr<T_NAS_DATA> record = std::make_unique<T_NAS_DATA>();
  packed.Unpack(*record);
  if (ParsePacket(&record->tInfo, record->byPacket) < 0) return;
  const std::atomic<bool>* pCancel = m_probes->CancelFlag();
  for (int i = 0; i < ProbedInterfaces(record->tInfo); ++i) {
    if (record->dwWebState[i] != ipc::kWebNotProbed) continue;
    if (pCancel->load()) return;
    record->dwWebState[i] =
        prober.Probe(PortalUrl(record->tInfo, i), pCancel) ? ipc::kWebAnswered : ipc::kWebNoAnswer;
  }
  if (pCancel->load()) return;
  // The table is the event thread's to change: the result goes there, in turn with the packets.
  PostProbesDone(CPackedRecord(*record));
}

// ---- the table ----

std::vector<T_NAS_DATA>::iterator CNasMonitor::Find(const char (&szHostId)[ipc::kHostIdSize]) {
  auto it = m_index.find(CHostKey::Of(szHostId));
  return it == m_index.end() ? m_vecNas.end() : m_vecNas.begin() + static_cast<std::ptrdiff_t>(it->second);
}

void CNasMonitor::EraseLocked(std::vector<T_NAS_DATA>::iterator it) {
  m_vecNas.erase(it);
  ReindexLocked();
}

void CNasMonitor::ReindexLocked() {
  m_index.clear();
  for (std::size_t i = 0; i < m_vecNas.size(); ++i) m_index.emplace(CHostKey::Of(m_vecNas[i].szHostId), i);
}

bool CNasMonitor::WaitReceived(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const int fd = m_nSocket.load();
    int nWaiting = 0;  // the size of the next datagram the socket holds, 0 when none
    if (fd < 0 || ::ioctl(fd, FIONREAD, &nWaiting) != 0) return true;
    // Empty, and what the monitor took from it has been queued (it marks itself in hand before
    // it reads, so an empty socket and nothing in hand leave nothing between).
    if (nWaiting == 0 && m_nInHand.load() == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool CNasMonitor::WaitApplied(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_eventLock);
  const std::uint64_t nTarget = m_nQueued;
  return m_eventApplied.wait_for(lock, timeout, [&] { return m_bEventStop || m_nApplied >= nTarget; });
}

// Caller holds the table lock.
void CNasMonitor::MarkSeen(const char (&szHostId)[ipc::kHostIdSize]) {
  std::lock_guard scan(m_scanLock);
  if (m_bScanning) m_vecScan.insert(CHostKey::Of(szHostId));
}

bool CNasMonitor::OnNasEvent(int nType, T_NAS_DATA& data) {
  std::lock_guard lock(m_tableLock);
  auto it = Find(data.szHostId);

  if (nType == kNasEventProbesDone) {
    if (it != m_vecNas.end()) {
      // Probes of an older announcement finished after a newer one was stored: their result
      // would put the older packet back, and the newer one's own probes report anyway.
      if (std::memcmp(it->byPacket, data.byPacket, kNasCompareBytes) != 0) return true;
      std::memcpy(&*it, &data, kNasDataSharedBytes);
    }
    m_notifier.Notify(ipc::kFeedbackNas, ipc::kNasStatusUpdated, &data, 0);
    return it != m_vecNas.end();
  }

  // The packet decides; its parse (tInfo) is made here only where it is used: a known server's
  // announcement needs none, and a flood consists of those.
  switch (data.byPacket[kPktOffCommand]) {
    case kNasCmdAnnounce:
      if (it != m_vecNas.end()) {
        // It answered: a scan keeps it even when the packet repeats the stored one.
        MarkSeen(data.szHostId);
        if (std::memcmp(it->byPacket, data.byPacket, kNasCompareBytes) == 0) return true;
        std::memcpy(&*it, &data, kNasDataSharedBytes);
        m_notifier.Notify(ipc::kFeedbackNas, ipc::kNasUpdated, &data, 0);
        // A configuration change is complete once the server announces its new state.
        m_pending.CompleteConfig(data.szHostId);
        return true;
      }
      if (m_vecNas.size() >= kMaxServers) {
        // Refused, never waited for: known servers keep their place. Traced once a second at
        // most, since a flood would otherwise write a line per packet.
        const auto now = std::chrono::steady_clock::now();
        if (now - m_tFullTraced >= std::chrono::seconds(1)) {
          m_tFullTraced = now;
          platform::Trace("[PacketMonitor] The table holds %zu servers; server %s is not added.",
                          m_vecNas.size(), data.szHostId);
        }
        return false;
      }
      if (ParsePacket(&data.tInfo, data.byPacket) < 0) return false;
      data.tInfo.dwUpdateMask = 0;
      MarkSeen(data.szHostId);
      m_index.emplace(CHostKey::Of(data.szHostId), m_vecNas.size());
      m_vecNas.push_back(data);
      m_notifier.Notify(ipc::kFeedbackNas, ipc::kNasAdded, &data, 0);
      return true;

    case kNasCmdAnswer:
      if (it == m_vecNas.end() || ParsePacket(&data.tInfo, data.byPacket) < 0) return false;
      m_pending.MatchAnswer(data);
      return true;

    case kNasCmdWithdraw:
      if (it == m_vecNas.end()) return false;
      EraseLocked(it);
      m_notifier.Notify(ipc::kFeedbackNas, ipc::kNasRemoved, &data, 0);
      return false;

    default:
      return it != m_vecNas.end();
  }
}

// ---- scan ----

void CNasMonitor::Scan(std::uint32_t dwProcessId) {
  const bool bNetwork = HasNetwork();
  {
    // One hold: the copy goes out in the console's queue after everything reported before it
    // and before anything reported after it; without a network, nothing announced in between
    // can be reported Added and then silently erased.
    std::lock_guard lock(m_tableLock);
    if (bNetwork) {
      m_notifier.NotifyTable(ipc::kFeedbackNas, ipc::kNasAdded, m_vecNas, dwProcessId);
    } else {
      platform::Trace("[Scan] No network: every server is removed.");
      m_notifier.NotifyTable(ipc::kFeedbackNas, ipc::kNasRemoved, m_vecNas, 0);
      m_vecNas.clear();
      m_index.clear();
    }
  }
  if (m_bGarbageRunning) return;  // a scan is in progress: its garbage check covers this one
  if (m_stopping.IsSet()) return;
  if (m_garbageThread.joinable()) m_garbageThread.join();  // the last one has ended

  {
    std::lock_guard scan(m_scanLock);
    m_vecScan.clear();
    m_bScanning = true;
  }
  m_nDroppedAtScan = m_nDropped.load();
  SendDiscovery(3, m_nPort);
  m_garbageEvent.Reset();
  if (m_stopping.IsSet()) m_garbageEvent.Set();  // a stop during the broadcast is not lost
  m_bGarbageRunning = true;
  m_garbageThread = std::thread(&CNasMonitor::GarbageClear, this);
}

void CNasMonitor::GarbageClear() {
  while (!m_garbageEvent.WaitFor(kGarbageWait)) {
    // Answers that arrived before the deadline count, even while the table is busy or the
    // monitor has not read them yet: none of their servers is removed, and their Added goes out
    // before the scan's end.
    const auto catchUpEnd = std::chrono::steady_clock::now() + kGarbageCatchUp;
    if (!WaitReceived(catchUpEnd) ||
        !WaitApplied(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
            catchUpEnd - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()))))
      platform::Trace("[Garbage_Clear] Answers still wait after %lld ms; checking without them.",
                      static_cast<long long>(kGarbageCatchUp.count()));
    std::unordered_set<CHostKey, CHostKeyHash> seen;
    {
      // Nothing is added to the list once scanning is off, so this is the whole of it.
      std::lock_guard scan(m_scanLock);
      m_bScanning = false;
      seen.swap(m_vecScan);
    }
    // Datagrams the system dropped meanwhile (a flood filled the socket's buffer) may have been
    // answers: who did not answer cannot be told, so nobody is removed by this scan.
    if (const std::uint32_t nLost = m_nDropped.load() - m_nDroppedAtScan; nLost != 0) {
      platform::Trace(
          "[Garbage_Clear] %u datagrams were lost while the answers arrived; no server is removed.", nLost);
    } else {
      std::lock_guard lock(m_tableLock);
      auto kept = std::remove_if(m_vecNas.begin(), m_vecNas.end(), [&](const T_NAS_DATA& d) {
        if (seen.count(CHostKey::Of(d.szHostId)) != 0) return false;
        platform::Trace("[Garbage_Clear] remove garbage server. id = %s", d.szHostId);
        m_notifier.Notify(ipc::kFeedbackNas, ipc::kNasRemoved, &d, 0);
        return true;
      });
      if (kept != m_vecNas.end()) {
        m_vecNas.erase(kept, m_vecNas.end());
        ReindexLocked();
      }
    }
    m_garbageEvent.Set();
    platform::Trace("[Garbage_Clear] garbage clear");
  }
  platform::Trace("[Garbage_Clear] exit thread");
  m_notifier.Notify(ipc::kFeedbackScanFinished, 0, nullptr, 0);
  m_bGarbageRunning = false;
}

}  // namespace quorvix::service
