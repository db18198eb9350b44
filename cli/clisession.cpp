// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clisession.h"

#include <algorithm>

namespace quorvix::cli {
namespace {

// How often a wait looks whether the service is still there.
constexpr auto kSlice = std::chrono::milliseconds(100);

}  // namespace

// The three callbacks are registered with `this` as user data here, before Start initialises the
// kernel, so events raised while connecting already reach the logs.
CCliSession::CCliSession(const std::string& strAppName, const T_CONNECT_TIMING& timing)
    : m_kernel(timing), m_strAppName(strAppName) {
  m_kernel.SetNasInfoCallback(&CCliSession::OnNasInfo, this);
  m_kernel.SetTaskResultCallback(&CCliSession::OnTaskResult, this);
  m_kernel.SetInitCallback(&CCliSession::OnInit, this);
}

CCliSession::~CCliSession() {
  m_kernel.Uninitialize();
}

// Initialize is called unconditionally and success is judged only by IsConnected afterwards; the
// kernel's connect error is copied out only on failure, and only when `why` is given.
bool CCliSession::Start(std::string* why) {
  m_kernel.Initialize(m_strAppName);
  if (m_kernel.IsConnected()) return true;
  if (why) *why = m_kernel.GetConnectError();
  return false;
}

// Only appends to the event log under m_lock and wakes every waiter, so waiters can keep an index
// into the log and rescan it from there.
void CCliSession::OnNasInfo(void* pUser, int nEvent, const std::string& strHostId) {
  auto* self = static_cast<CCliSession*>(pUser);
  std::lock_guard lock(self->m_lock);
  self->m_events.push_back({nEvent, strHostId});
  self->m_changed.notify_all();
}

// The user and password arguments are dropped; only the result and host id are queued, in arrival
// order, for WaitTaskResult to take out.
void CCliSession::OnTaskResult(void* pUser, int nResult, const std::string& strHostId, const std::string&,
                               const std::string&) {
  auto* self = static_cast<CCliSession*>(pUser);
  std::lock_guard lock(self->m_lock);
  self->m_results.push_back({nResult, strHostId});
  self->m_changed.notify_all();
}

// Init notices are never removed, so the `seen` count a caller keeps for WaitInitNotice stays a
// valid index counted from the session's start.
void CCliSession::OnInit(void* pUser, int nCode, int nStep) {
  auto* self = static_cast<CCliSession*>(pUser);
  std::lock_guard lock(self->m_lock);
  self->m_inits.push_back({nCode, nStep});
  self->m_changed.notify_all();
}

// Hands out queued notices one per call before it waits at all. It waits in 100 ms slices so a
// lost service is noticed. With a 240 s deadline and no notices, it wakes about every 100 ms,
// checks IsConnected, and gives up at the deadline.
bool CCliSession::WaitInitNotice(std::size_t& seen, T_INIT_NOTICE& out, Clock::time_point deadline) {
  std::unique_lock lock(m_lock);
  for (;;) {
    if (seen < m_inits.size()) {
      out = m_inits[seen++];
      return true;
    }
    m_changed.wait_until(lock, std::min(deadline, Clock::now() + kSlice),
                         [&] { return m_inits.size() > seen; });
    // A notice that came during the slice is taken even when the deadline has passed meanwhile,
    // because the deadline is checked only after this.
    if (m_inits.size() > seen) continue;
    if (Clock::now() >= deadline || !m_kernel.IsConnected()) return false;
  }
}

// Waits at most one slice and returns with the lock held. The result says whether the caller may
// keep waiting, not whether an event came, so callers rescan the log from `seen` themselves.
bool CCliSession::WaitEvent(std::unique_lock<std::mutex>& lock, std::size_t seen,
                            Clock::time_point deadline) {
  const auto until = std::min(deadline, Clock::now() + kSlice);
  m_changed.wait_until(lock, until, [&] { return m_events.size() > seen; });
  return Clock::now() < deadline && m_kernel.IsConnected();
}

bool CCliSession::ScanAndWait(Clock::time_point deadline) {
  std::unique_lock lock(m_lock);
  // Clearing the log before Scan keeps a scan-finished event from an earlier scan from ending this
  // wait, without losing events of this scan.
  m_events.clear();
  // m_lock is released around Scan because it is never held together with the kernel's lock.
  lock.unlock();
  if (!m_kernel.Scan()) return false;
  lock.lock();
  std::size_t seen = 0;
  for (;;) {
    for (; seen < m_events.size(); ++seen)
      if (m_events[seen].nEvent == kNasEventScanFinished) return true;
    if (!WaitEvent(lock, seen, deadline)) return false;
  }
}

void CCliSession::WaitProbed(Clock::time_point deadline, const std::string& strHostId) {
  // A listed server whose status is still Unknown keeps the wait going. An empty host id checks
  // every listed server, otherwise only the matching one. An empty list or an unlisted host id
  // counts as probed at once.
  const auto probed = [&] {
    for (const T_NAS_CONF& conf : m_kernel.GetAllNas()) {
      if (!strHostId.empty() && strHostId != conf.tInfo.szHostId) continue;
      if (NasStatus(conf) == kNasStatusUnknown) return false;
    }
    return true;
  };
  std::unique_lock lock(m_lock);
  for (;;) {
    // The log size is taken before probing, so an event that arrives while `probed` runs makes
    // WaitEvent return at once instead of being missed.
    const std::size_t seen = m_events.size();
    // GetAllNas runs without m_lock, keeping that lock apart from the kernel's.
    lock.unlock();
    const bool bDone = probed();
    lock.lock();
    if (bDone || !WaitEvent(lock, seen, deadline)) return;
  }
}

std::optional<CCliSession::T_TASK_RESULT> CCliSession::WaitTaskResult(const std::string& strHostId,
                                                                      Clock::time_point deadline) {
  std::unique_lock lock(m_lock);
  for (;;) {
    // Takes the first queued result for this host id and erases it, so each answer is returned
    // once; results for other hosts stay queued.
    for (auto it = m_results.begin(); it != m_results.end(); ++it) {
      if (it->strHostId != strHostId) continue;
      T_TASK_RESULT result = *it;
      m_results.erase(it);
      return result;
    }
    const auto until = std::min(deadline, Clock::now() + kSlice);
    // There is no predicate here, so it wakes on any change or at the slice end and rescans the
    // results.
    m_changed.wait_until(lock, until);
    if (Clock::now() >= deadline || !m_kernel.IsConnected()) return std::nullopt;
  }
}

CCliSession::ConfigOutcome CCliSession::WaitConfig(const std::string& strHostId,
                                                   const std::function<bool()>& taken,
                                                   Clock::time_point deadline) {
  std::unique_lock lock(m_lock);
  // Only events logged from this call on are looked at.
  std::size_t seen = m_events.size();
  for (;;) {
    for (; seen < m_events.size(); ++seen) {
      const T_EVENT event = m_events[seen];
      if (event.strHostId != strHostId) continue;
      if (event.nEvent == kNasEventUpdateFail) return ConfigOutcome::kRefused;
      if (event.nEvent == kNasEventUpdated) {
        // Another console's scan also makes the server announce again: only an announcement
        // that shows the change counts.
        lock.unlock();
        // `taken` runs unlocked because it may read the kernel's list, as CmdInit's lambda does
        // through Current. An Updated for which it is false is skipped and the wait goes on.
        const bool bTaken = taken();
        lock.lock();
        if (bTaken) return ConfigOutcome::kUpdated;
      }
    }
    // A timeout is told apart from a lost service by asking IsConnected once more.
    if (!WaitEvent(lock, seen, deadline))
      return m_kernel.IsConnected() ? ConfigOutcome::kTimedOut : ConfigOutcome::kServiceGone;
  }
}

}  // namespace quorvix::cli
