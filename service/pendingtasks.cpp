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
  answer.byCommand = NAS_CMD_ANSWER;
  OwnedPacket built;
  const int rc = BuildPacket(built.addr(), 512, &answer);
  Wipe(answer);
  if (rc < 0) return;
  const int nBuilt = built.length();

  std::uint8_t spliced[sizeof record.byPacket];
  std::memcpy(spliced, record.byPacket, sizeof spliced);
  std::memcpy(spliced, built.get(), kNasCompareBytes);
  // The copy is no buffer of ours to free: as received, without the owned flag.
  spliced[PKT_OFF_FLAGS] &= static_cast<std::uint8_t>(~PKT_FLAG_OWNED);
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
    record.byPacket[PKT_OFF_FLAGS] &= static_cast<std::uint8_t>(~PKT_FLAG_OWNED);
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

void CPendingTasks::Add(const ipc::T_NAS_TASK& task) {
  std::lock_guard lock(m_pendingLock);
  m_vecPending.push_back(task);
}

std::size_t CPendingTasks::Count() const {
  std::lock_guard lock(m_pendingLock);
  return m_vecPending.size();
}

void CPendingTasks::MatchAnswer(T_NAS_DATA& record) {
  const std::uint32_t dwMask = record.tInfo.dwUpdateMask;
  if (dwMask == NAS_UPD_LOGIN) {
    MatchLogin(record);
  } else if (dwMask & NAS_UPD_INIT) {
    MatchInit(record);
  } else {
    MatchConfig(record);
  }
}

void CPendingTasks::MatchLogin(T_NAS_DATA& record) {
  std::lock_guard lock(m_pendingLock);
  auto it = std::find_if(m_vecPending.begin(), m_vecPending.end(), [&](const ipc::T_NAS_TASK& t) {
    return t.dwKind == ipc::kTaskLogin && SameHost(t.szHostId, record.tInfo.szHostId);
  });
  if (it == m_vecPending.end()) return;
  const std::uint32_t dwCode = LoginResultCode(record.tInfo.nResult);
  if (!KnownLoginResult(record.tInfo.nResult))
    platform::Trace("[Task] Login answer with result %d reported as rejected. id = %s",
                    static_cast<int>(record.tInfo.nResult), record.szHostId);

  RewriteLoginAnswer(record, *it);
  m_notifier.Notify(ipc::kFeedbackLogin, dwCode, &record, it->dwProcessId);
  explicit_bzero(&*it, sizeof *it);
  m_vecPending.erase(it);
}

void CPendingTasks::MatchInit(T_NAS_DATA& record) {
  std::lock_guard lock(m_pendingLock);
  auto it = std::find_if(m_vecPending.begin(), m_vecPending.end(), [&](const ipc::T_NAS_TASK& t) {
    return t.dwKind == ipc::kTaskInit && SameHost(t.szHostId, record.tInfo.szHostId);
  });
  if (it == m_vecPending.end()) return;
  std::uint32_t dwCode = 0;
  bool bFinished = false;
  if (!InitProgressCode(record.tInfo.nResult, &dwCode, &bFinished)) return;
  m_notifier.Notify(ipc::kFeedbackInit, dwCode, &record, it->dwProcessId);
  if (bFinished) {
    explicit_bzero(&*it, sizeof *it);
    m_vecPending.erase(it);
  }
}

void CPendingTasks::MatchConfig(T_NAS_DATA& record) {
  // Success is seen when the server announces its new state (CompleteConfig).
  if (record.tInfo.nResult == 0) return;
  std::lock_guard lock(m_pendingLock);
  for (auto it = m_vecPending.begin(); it != m_vecPending.end(); ++it) {
    if (it->dwKind != ipc::kTaskConfig || !SameHost(it->szHostId, record.tInfo.szHostId)) continue;
    T_NAS_INFO request;
    const bool bParsed = ParsePacket(&request, it->byPacket) >= 0;
    const std::uint32_t dwMask = request.dwUpdateMask;
    Wipe(request);
    if (!bParsed || dwMask != record.tInfo.dwUpdateMask) continue;
    m_notifier.Notify(ipc::kFeedbackNas, ipc::kNasUpdateFail, &record, it->dwProcessId);
    explicit_bzero(&*it, sizeof *it);
    m_vecPending.erase(it);
    return;
  }
}

void CPendingTasks::CompleteConfig(const char* pszHostId) {
  std::lock_guard lock(m_pendingLock);
  auto it = std::find_if(m_vecPending.begin(), m_vecPending.end(), [&](const ipc::T_NAS_TASK& t) {
    return t.dwKind == ipc::kTaskConfig && SameHost(t.szHostId, pszHostId);
  });
  if (it == m_vecPending.end()) return;
  explicit_bzero(&*it, sizeof *it);
  m_vecPending.erase(it);
}

}  // namespace quorvix::service
