// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/pendingtasks.h"

#include <algorithm>
#include <cstring>

#include "platform/trace.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"

namespace quorvix::service {
namespace {

bool SameHost(const char (&taskHost)[ipc::kHostIdSize], const char* pszHostId) {
  return std::strncmp(taskHost, pszHostId, ipc::kHostIdSize) == 0;
}

bool KnownLoginResult(std::int32_t nResult) {
  return nResult == 0 || nResult == -250 || nResult == -255 || nResult == -261 || nResult == -266;
}

// Wipes a record that held a password before its memory is reused.
void Wipe(T_NAS_INFO& info) {
  explicit_bzero(&info, sizeof info);
}

// The console reads the host id, the result and the server's time from a login answer. Its
// header and first attribute become those of an answer rebuilt with the request's identity
// (an answer packet carries no user name or password, so none reaches the record).
void RewriteLoginAnswer(T_NAS_DATA& record, const ipc::T_NAS_TASK& task) {
  T_NAS_INFO answer = record.tInfo;
  T_NAS_INFO request;
  if (ParsePacket(&request, task.byPacket) >= 0) {
    std::memcpy(answer.szHostId, request.szHostId, sizeof answer.szHostId);
    std::memcpy(answer.szUser, request.szUser, sizeof answer.szUser);
    std::memcpy(answer.szPassword, request.szPassword, sizeof answer.szPassword);
  }
  Wipe(request);
  answer.byCommand = kNasCmdAnswer;
  OwnedPacket built;
  const int rc = BuildPacket(built.addr(), 512, &answer);
  Wipe(answer);
  if (rc < 0) return;
  const int nBuilt = built.length();

  std::uint8_t spliced[sizeof record.byPacket];
  std::memcpy(spliced, record.byPacket, sizeof spliced);
  std::memcpy(spliced, built.get(), kNasCompareBytes);
  // The copy is no buffer of ours to free: as received, without the owned flag.
  spliced[kPktOffFlags] &= static_cast<std::uint8_t>(~kPktFlagOwned);
  // The splice keeps what the server sent beyond the first attribute, but only a packet
  // laid out like the rebuilt one stays a packet after it: a header of another length, or a
  // first attribute cut elsewhere, would leave a record whose length field or attribute
  // chain lies. Then the rebuilt answer, which says the same, goes whole.
  T_NAS_INFO check;
  int nLength = 0;
  const bool bSpliceSound = PacketLength(record.byPacket) == nBuilt && CheckPacket(spliced, &nLength) == 0 &&
                            ParsePacket(&check, spliced) >= 0 &&
                            std::strncmp(check.szHostId, record.tInfo.szHostId, sizeof check.szHostId) == 0 &&
                            check.nResult == record.tInfo.nResult;
  if (bSpliceSound) {
    std::memcpy(record.byPacket, spliced, sizeof spliced);
  } else {
    std::memset(record.byPacket, 0, sizeof record.byPacket);
    std::memcpy(record.byPacket, built.get(), static_cast<std::size_t>(nBuilt));
    record.byPacket[kPktOffFlags] &= static_cast<std::uint8_t>(~kPktFlagOwned);
  }
}

}  // namespace

std::uint32_t LoginResultCode(std::int32_t nResult) {
  switch (nResult) {
    case 0:
      return ipc::kLoginAccepted;
    case -255:
    case -250:
      return ipc::kLoginRejected;
    case -261:
      return ipc::kLoginRefused;
    case -266:
      return ipc::kLoginBlocked;
    default:
      return ipc::kLoginRejected;
  }
}

bool InitProgressCode(std::int32_t nResult, std::uint32_t* pdwCode, bool* pbFinished) {
  bool bFinished = false;
  std::uint32_t dwCode;
  switch (nResult) {
    case 5566:
      dwCode = ipc::kInitStarted;
      break;
    case 5567:
      dwCode = ipc::kInitStepDone;
      break;
    case 5568:
      dwCode = ipc::kInitFailed;
      bFinished = true;
      break;
    case 5569:
      dwCode = ipc::kInitProgress;
      break;
    case 5570:
      dwCode = ipc::kInitFinished;
      bFinished = true;
      break;
    default:
      return false;
  }
  if (pdwCode) *pdwCode = dwCode;
  if (pbFinished) *pbFinished = bFinished;
  return true;
}

std::chrono::seconds PendingLifetime(std::uint32_t dwKind) {
  switch (dwKind) {
    case ipc::kTaskLogin:
      return std::chrono::seconds(10);
    case ipc::kTaskConfig:
      return std::chrono::seconds(60);
    default:
      return std::chrono::seconds(240);
  }
}

void CPendingTasks::Erase(std::vector<CPending>& list, std::vector<CPending>::iterator it) {
  explicit_bzero(&it->task, sizeof it->task);
  list.erase(it);
}

void CPendingTasks::ExpireLocked(Clock::time_point now) {
  for (auto it = m_vecPending.begin(); it != m_vecPending.end();) {
    if (it->tExpires > now) {
      ++it;
      continue;
    }
    platform::Trace("[Task] Pending task of kind %u for %s from pid = %u expired unanswered.",
                    it->task.dwKind, it->task.szHostId, it->task.dwProcessId);
    explicit_bzero(&it->task, sizeof it->task);
    it = m_vecPending.erase(it);
  }
}

bool CPendingTasks::Add(const ipc::T_NAS_TASK& task, Clock::time_point now) {
  std::lock_guard lock(m_pendingLock);
  ExpireLocked(now);
  // The console asks again: it waits for the new answer only, and an answer must not go to
  // the older request (every later answer would then be matched one behind).
  auto same = std::find_if(m_vecPending.begin(), m_vecPending.end(), [&](const CPending& p) {
    return p.task.dwKind == task.dwKind && p.task.dwProcessId == task.dwProcessId &&
           SameHost(p.task.szHostId, task.szHostId);
  });
  if (same != m_vecPending.end()) Erase(m_vecPending, same);
  if (m_vecPending.size() >= kMaxPending) {
    platform::Trace("[Task] %zu tasks wait for answers; a task of kind %u from pid = %u is refused.",
                    m_vecPending.size(), task.dwKind, task.dwProcessId);
    return false;
  }
  m_vecPending.push_back({task, now + PendingLifetime(task.dwKind)});
  return true;
}

std::size_t CPendingTasks::Count() const {
  std::lock_guard lock(m_pendingLock);
  return m_vecPending.size();
}

void CPendingTasks::MatchAnswer(T_NAS_DATA& record) {
  const std::uint32_t dwMask = record.tInfo.dwUpdateMask;
  if (dwMask == kNasUpdLogin) {
    MatchLogin(record);
  } else if (dwMask & kNasUpdInit) {
    MatchInit(record);
  } else {
    MatchConfig(record);
  }
}

void CPendingTasks::MatchLogin(T_NAS_DATA& record) {
  std::lock_guard lock(m_pendingLock);
  ExpireLocked(Clock::now());
  auto it = std::find_if(m_vecPending.begin(), m_vecPending.end(), [&](const CPending& p) {
    return p.task.dwKind == ipc::kTaskLogin && SameHost(p.task.szHostId, record.tInfo.szHostId);
  });
  if (it == m_vecPending.end()) return;
  const std::uint32_t dwCode = LoginResultCode(record.tInfo.nResult);
  if (!KnownLoginResult(record.tInfo.nResult))
    platform::Trace("[Task] Login answer with result %d reported as rejected. id = %s",
                    static_cast<int>(record.tInfo.nResult), record.szHostId);

  RewriteLoginAnswer(record, it->task);
  m_notifier.Notify(ipc::kFeedbackLogin, dwCode, &record, it->task.dwProcessId);
  Erase(m_vecPending, it);
}

void CPendingTasks::MatchInit(T_NAS_DATA& record) {
  std::lock_guard lock(m_pendingLock);
  ExpireLocked(Clock::now());
  auto it = std::find_if(m_vecPending.begin(), m_vecPending.end(), [&](const CPending& p) {
    return p.task.dwKind == ipc::kTaskInit && SameHost(p.task.szHostId, record.tInfo.szHostId);
  });
  if (it == m_vecPending.end()) return;
  std::uint32_t dwCode = 0;
  bool bFinished = false;
  if (!InitProgressCode(record.tInfo.nResult, &dwCode, &bFinished)) return;
  m_notifier.Notify(ipc::kFeedbackInit, dwCode, &record, it->task.dwProcessId);
  if (bFinished) Erase(m_vecPending, it);
}

void CPendingTasks::MatchConfig(T_NAS_DATA& record) {
  // Success is seen when the server announces its new state (CompleteConfig).
  if (record.tInfo.nResult == 0) return;
  std::lock_guard lock(m_pendingLock);
  ExpireLocked(Clock::now());
  for (auto it = m_vecPending.begin(); it != m_vecPending.end(); ++it) {
    if (it->task.dwKind != ipc::kTaskConfig || !SameHost(it->task.szHostId, record.tInfo.szHostId)) continue;
    T_NAS_INFO request;
    const bool bParsed = ParsePacket(&request, it->task.byPacket) >= 0;
    const std::uint32_t dwMask = request.dwUpdateMask;
    Wipe(request);
    if (!bParsed || dwMask != record.tInfo.dwUpdateMask) continue;
    m_notifier.Notify(ipc::kFeedbackNas, ipc::kNasUpdateFail, &record, it->task.dwProcessId);
    Erase(m_vecPending, it);
    return;
  }
}

void CPendingTasks::CompleteConfig(const char* pszHostId) {
  std::lock_guard lock(m_pendingLock);
  ExpireLocked(Clock::now());
  auto it = std::find_if(m_vecPending.begin(), m_vecPending.end(), [&](const CPending& p) {
    return p.task.dwKind == ipc::kTaskConfig && SameHost(p.task.szHostId, pszHostId);
  });
  if (it == m_vecPending.end()) return;
  Erase(m_vecPending, it);
}

}  // namespace quorvix::service
