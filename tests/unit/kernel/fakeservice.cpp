// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/unit/kernel/fakeservice.h"

#include <cstring>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "tests/support/nassample.h"

namespace quorvix::test {

using namespace std::chrono_literals;

// Delegates to the main constructor with default Options, which hold the greeting and the
// confirmation that the handshake expects.
FakeService::FakeService(const std::string& runtimeDir) : FakeService(runtimeDir, Options()) {}

// The serving thread starts only when Open succeeds. After a failed open, opened() is false and
// there is no thread for Close to join.
FakeService::FakeService(const std::string& runtimeDir, const Options& options)
    : m_options(std::make_unique<Options>(options)) {
  m_bOpened = m_server.Open(runtimeDir) == 0;
  if (m_bOpened) m_thread = std::thread(&FakeService::Serve, this);
}

FakeService::~FakeService() {
  Close();
}

// m_bStop is set and both connections are shut down under the lock, so Serve sees the stop flag at
// its next check. The server itself is shut down outside the lock, and Close joins the thread
// last, only if it is joinable, so a second call does no harm.
void FakeService::Close() {
  {
    std::lock_guard lock(m_lock);
    m_bStop = true;
    m_notify.Shutdown();
    m_request.Shutdown();
  }
  m_server.Shutdown();
  if (m_thread.joinable()) m_thread.join();
}

// Serves exactly one console. It polls the accept every 100 ms, so it notices m_bStop, and it ends
// on -ECANCELED once the server has been shut down.
void FakeService::Serve() {
  ipc::PipeConnection notify;
  for (;;) {
    {
      std::lock_guard lock(m_lock);
      if (m_bStop) return;
    }
    const int rc = m_server.AcceptNotification(notify, 100);
    if (rc == 0) break;
    if (rc == -ECANCELED) return;
  }
  // The process id of the accepted client names the request connection to pair. ExpectRequest is
  // registered before the greeting is written, so a console that connects its request socket as
  // soon as it reads the greeting is matched.
  const pid_t pid = notify.pid();
  {
    std::lock_guard lock(m_lock);
    ++m_nAccepted;
  }
  m_server.ExpectRequest(pid);
  notify.WriteFeedback(m_options->greeting, 2000);
  ipc::PipeConnection request;
  // Waits 3 s for the pairing. The confirmation is written only if the request connection arrived.
  const bool bPaired = m_server.WaitRequest(pid, request, 3s) == 0;
  if (bPaired) notify.WriteFeedback(m_options->confirmation, 2000);
  {
    std::lock_guard lock(m_lock);
    // Both connections are published under the lock, and the waiters are notified. This is what
    // releases Send, which waits for m_notify to become valid.
    m_notify = std::move(notify);
    m_request = std::move(request);
    m_changed.notify_all();
  }
  if (!bPaired) {
    // Wait for the console to give up on the notification connection.
    while (platform::WaitReadable(m_notify.fd(), 100) == 0) {
      std::lock_guard lock(m_lock);
      if (m_bStop) return;
    }
    std::lock_guard lock(m_lock);
    m_bGone = true;
    m_changed.notify_all();
    return;
  }
  for (;;) {
    // Only this thread reads the request connection; Shutdown() in the destructor ends the read.
    ipc::T_NAS_TASK task;
    // A timeout of -1 blocks until a record arrives or Close shuts the connection down.
    const int rc = m_request.ReadTask(task, -1);
    std::lock_guard lock(m_lock);
    // Tasks of known and of unknown kinds are both queued. Wrong-size records are skipped without
    // ending the loop, and any other result marks the console as gone.
    if (rc == 0 || rc == ipc::kRecordUnknownKind) {
      m_tasks.push_back(task);
    } else if (rc != ipc::kRecordWrongSize) {
      m_bGone = true;
      m_changed.notify_all();
      return;
    }
    m_changed.notify_all();
  }
}

bool FakeService::Send(const ipc::T_NAS_FEEDBACK& record) {
  std::unique_lock lock(m_lock);
  // Waits up to 10 s for the console to connect. If it never does, the write to the invalid
  // connection decides the result.
  m_changed.wait_for(lock, 10s, [&] { return m_notify.valid(); });
  return m_notify.WriteFeedback(record, 5000) == 0;
}

// The `wait` argument bounds only the write. Waiting for the connection is still bounded by 10 s.
bool FakeService::TrySend(const ipc::T_NAS_FEEDBACK& record, std::chrono::milliseconds wait) {
  std::unique_lock lock(m_lock);
  m_changed.wait_for(lock, 10s, [&] { return m_notify.valid(); });
  return m_notify.WriteFeedback(record, static_cast<int>(wait.count())) == 0;
}

bool FakeService::SendNas(uint32_t dwKind, uint32_t dwCode, const T_NAS_INFO& info, uint32_t dwWebState) {
  return Send(NasRecord(dwKind, dwCode, info, dwWebState));
}

std::optional<ipc::T_NAS_TASK> FakeService::NextTask(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  // Tasks are handed out first in, first out.
  if (!m_changed.wait_for(lock, timeout, [&] { return !m_tasks.empty(); })) return std::nullopt;
  ipc::T_NAS_TASK task = m_tasks.front();
  m_tasks.pop_front();
  return task;
}

std::optional<ipc::T_NAS_TASK> FakeService::NextTaskOfKind(uint32_t dwKind,
                                                           std::chrono::milliseconds timeout) {
  // A single deadline covers every call. Tasks of other kinds are removed from the queue and
  // dropped, and the time spent on them counts against `timeout`.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto task = NextTask(left);
    if (!task) return std::nullopt;
    if (task->dwKind == dwKind) return task;
  }
}

bool FakeService::WaitConsoleGone(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  return m_changed.wait_for(lock, timeout, [&] { return m_bGone; });
}

int FakeService::Accepted() const {
  std::lock_guard lock(m_lock);
  return m_nAccepted;
}

ipc::T_NAS_FEEDBACK NasRecord(uint32_t dwKind, uint32_t dwCode, const T_NAS_INFO& info, uint32_t dwWebState) {
  // The kind and code come from MakeFeedback. The web state is then written into every position,
  // whatever byNetifCount says.
  ipc::T_NAS_FEEDBACK record = ipc::MakeFeedback(dwKind, dwCode);
  for (auto& w : record.tData.dwWebState) w = dwWebState;
  ipc::SetHostId(record.tData.szHostId, info.szHostId);
  OwnedPacket packet;
  // The packet is built into a 512-byte buffer and copied only if BuildPacket does not fail.
  // Otherwise the packet bytes stay as MakeFeedback left them.
  if (BuildPacket(packet.addr(), 512, &info) >= 0)
    std::memcpy(record.tData.byPacket, packet.get(), static_cast<std::size_t>(packet.length()));
  return record;
}

T_NAS_INFO TaskInfo(const ipc::T_NAS_TASK& task) {
  T_NAS_INFO info{};
  // The result of ParsePacket is ignored, so a packet that does not parse gives back whatever the
  // zeroed info ends up holding.
  ParsePacket(&info, task.byPacket);
  return info;
}

// Builds an initialised server with one LAN entry. Its MAC is the host id, and its configured and
// current addresses are both `address` in a /24 network.
T_NAS_INFO SmallNas(const std::string& hostId, const std::string& name, const char* address) {
  T_NAS_INFO info{};
  info.byCommand = kNasCmdAnnounce;
  info.byInitialized = 1;
  info.byNetifCount = 1;
  // byPowerAction and byRaidLevel are set to -1.
  info.byPowerAction = -1;
  info.byRaidLevel = -1;
  info.bySleepSupport = 1;
  info.dwWebPort = 8080;
  CopyTextField(info.szHostId, hostId.c_str());
  CopyTextField(info.szServerName, name.c_str());
  CopyTextField(info.szModel, "TS-231");
  CopyTextField(info.szFwVersion, "4.2.0");
  T_NAS_NETIF& n = info.tNetif[0];
  n.dwFlags = 1u << 12;  // LAN 0, link up
  n.dwIpAddr = n.dwCurIpAddr = Ipv4Word(address);
  n.dwNetmask = Ipv4Word("255.255.255.0");
  CopyTextField(n.szName, "LAN1");
  CopyTextField(n.szMac, hostId.c_str());
  return info;
}

}  // namespace quorvix::test
