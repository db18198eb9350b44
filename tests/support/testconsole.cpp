// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/testconsole.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "ipc/pipeclient.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"

namespace quorvix::test {

using Clock = std::chrono::steady_clock;

// The packet is parsed from the stored record, which Reader zeroes unless m_bKeepRecords is set.
T_NAS_INFO FeedbackEvent::Info() const {
  T_NAS_INFO info;
  std::memset(&info, 0, sizeof info);
  ParsePacket(&info, record.tData.byPacket);
  return info;
}

TestConsole::~TestConsole() {
  Abandon();
}

int TestConsole::Connect(const std::string& runtimeDir, const std::string& title,
                         std::chrono::milliseconds patience, bool bHello) {
  ipc::RetryPlan plan;
  plan.delay = std::chrono::milliseconds(50);
  // The patience is split into 50 ms retries plus one, so 1000 ms gives 21 attempts.
  plan.attempts = static_cast<int>(patience / plan.delay) + 1;
  // The order is fixed: the notification channel and its greeting come first, then the request
  // channel, whose connection is confirmed on the notification channel. Any other record gives
  // -EPROTO.
  if (int rc = ipc::ConnectNotification(runtimeDir, plan, m_notify); rc != 0) return rc;
  ipc::T_NAS_FEEDBACK record;
  if (int rc = m_notify.ReadFeedback(record, 10000); rc != 0) return rc;
  if (record.dwKind != ipc::kFeedbackControl || record.dwCode != ipc::kControlGreeting) return -EPROTO;
  if (int rc = ipc::ConnectRequest(runtimeDir, plan, m_request); rc != 0) return rc;
  if (int rc = m_notify.ReadFeedback(record, 10000); rc != 0) return rc;
  if (record.dwKind != ipc::kFeedbackControl || record.dwCode != ipc::kControlRequestConnected)
    return -EPROTO;
  if (bHello) {
    ipc::T_NAS_TASK hello = ipc::MakeTask(ipc::kTaskHello, ::getpid());
    ipc::SetHelloTitleUtf8(hello, title);
    if (int rc = m_request.WriteTask(hello, 5000); rc != 0) return rc;
  }
  // The reader starts only after the handshake, so it never consumes the two control records read
  // above.
  m_reader = std::thread(&TestConsole::Reader, this);
  return 0;
}

void TestConsole::Reader() {
  const auto start = Clock::now();
  std::uint64_t nRead = 0;
  for (;;) {
    FeedbackEvent event;
    const int rc = m_notify.ReadFeedback(event.record, -1, m_stop.get());
    // A record of unknown kind is kept as an event instead of ending the reader; any other error,
    // or the stop signal, ends the loop.
    if (rc != 0 && rc != ipc::kRecordUnknownKind) break;
    event.at = Clock::now();
    event.dwKind = event.record.dwKind;
    event.dwCode = event.record.dwCode;
    ipc::ReadHostId(event.record.tData.szHostId, event.strHostId);
    // Without m_bKeepRecords, an event keeps only its kind, code, time and host id.
    if (!m_bKeepRecords) std::memset(&event.record, 0, sizeof event.record);
    {
      std::lock_guard lock(m_lock);
      m_events.push_back(event);
      m_changed.notify_all();
    }
    // At m_pace records per second, record n is due n/m_pace seconds after start: at pace 100, the
    // fifth is due at 50 ms. The wait polls the stop descriptor, so Abandon still ends it at once.
    if (m_pace > 0) {
      const auto due =
          start + std::chrono::microseconds(static_cast<long long>(1e6 * double(++nRead) / m_pace));
      pollfd p{m_stop.get(), POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) > 0) break;
    }
  }
  std::lock_guard lock(m_lock);
  // Closed is set under the lock and broadcast, so WaitFor and WaitClosed stop waiting once no
  // more events can come.
  m_bClosed = true;
  m_changed.notify_all();
}

int TestConsole::Send(const ipc::T_NAS_TASK& task) {
  return m_request.WriteTask(task, 5000);
}

int TestConsole::SendKind(std::uint32_t dwKind, const std::string& hostId) {
  ipc::T_NAS_TASK task = ipc::MakeTask(dwKind, ::getpid());
  ipc::SetHostId(task.szHostId, hostId);
  return Send(task);
}

int TestConsole::SendInfo(std::uint32_t dwKind, const T_NAS_INFO& info) {
  ipc::T_NAS_TASK task = ipc::MakeTask(dwKind, ::getpid());
  OwnedPacket packet;
  // The packet may take up to 512 bytes; a negative result from BuildPacket is returned without
  // sending anything.
  if (int rc = BuildPacket(packet.addr(), 512, &info); rc < 0) return rc;
  ipc::SetTaskPacket(task,
                     std::span<const std::uint8_t>(packet.get(), static_cast<std::size_t>(packet.length())));
  ipc::SetHostId(task.szHostId, info.szHostId);
  return Send(task);
}

int TestConsole::SendRaw(const void* pData, std::size_t nBytes) {
  // The bytes go straight to the request socket without being built into a task, so any byte
  // sequence can be sent.
  return platform::SendMessage(m_request.fd(), std::span(static_cast<const std::byte*>(pData), nBytes), 5000);
}

void TestConsole::Abandon() {
  // The stop signal comes first because the reader blocks in ReadFeedback with no timeout; the
  // channels close only after the join, so the reader never reads a closed one.
  m_stop.Signal();
  if (m_reader.joinable()) m_reader.join();
  m_request.Close();
  m_notify.Close();
}

std::vector<FeedbackEvent> TestConsole::Events() const {
  std::lock_guard lock(m_lock);
  return m_events;
}

std::vector<FeedbackEvent> TestConsole::EventsFrom(std::size_t from) const {
  std::lock_guard lock(m_lock);
  // A start index at or past the end gives an empty vector.
  if (from >= m_events.size()) return {};
  return {m_events.begin() + static_cast<std::ptrdiff_t>(from), m_events.end()};
}

std::size_t TestConsole::Size() const {
  std::lock_guard lock(m_lock);
  return m_events.size();
}

std::size_t TestConsole::Count(const std::function<bool(const FeedbackEvent&)>& pred) const {
  std::lock_guard lock(m_lock);
  std::size_t n = 0;
  for (const FeedbackEvent& e : m_events) n += pred(e) ? 1 : 0;
  return n;
}

std::optional<FeedbackEvent> TestConsole::WaitFor(const std::function<bool(const FeedbackEvent&)>& pred,
                                                  std::chrono::milliseconds timeout, std::size_t from,
                                                  std::size_t* pIndex) const {
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(m_lock);
  // The scan resumes at next after each wakeup, so events already tested are not tested again.
  std::size_t next = from;
  for (;;) {
    for (; next < m_events.size(); ++next)
      if (pred(m_events[next])) {
        if (pIndex) *pIndex = next;
        return m_events[next];
      }
    if (m_bClosed) return std::nullopt;
    // A timeout returns nothing only when no new events arrived meanwhile; otherwise those are
    // scanned first. With pIndex, *pIndex + 1 is the from for waiting on the next match.
    if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout && next >= m_events.size())
      return std::nullopt;
  }
}

bool TestConsole::WaitClosed(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_lock);
  return m_changed.wait_for(lock, timeout, [this] { return m_bClosed; });
}

std::function<bool(const FeedbackEvent&)> TestConsole::Is(std::uint32_t dwKind, std::uint32_t dwCode,
                                                          const std::string& hostId) {
  return [=](const FeedbackEvent& e) {
    // An empty hostId matches events from any host.
    return e.dwKind == dwKind && e.dwCode == dwCode && (hostId.empty() || e.strHostId == hostId);
  };
}

}  // namespace quorvix::test
