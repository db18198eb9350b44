// SPDX-License-Identifier: GPL-3.0-or-later
// The pending list: requests that wait for a server's answer, and the three rules that
// match an answer (command 4) to them. Results go to the console that asked, and only to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ipc/records.h"
#include "service/nasdata.h"
#include "service/notifier.h"

namespace quorvix::service {

// Login result code (T_NAS_FEEDBACK kind 1) for a server's nResult. Results the consoles
// have no code for count as a rejected login: the login did not succeed.
std::uint32_t LoginResultCode(std::int32_t nResult);

// Initialisation progress code (kind 4) for nResult; false for a result that is not
// reported. *pbFinished tells whether the initialisation task ends with it.
bool InitProgressCode(std::int32_t nResult, std::uint32_t* pdwCode, bool* pbFinished);

// Pending tasks across all consoles. A console that loops cannot grow the list beyond this;
// further tasks are refused (and traced).
inline constexpr std::size_t kMaxPending = 256;

// How long a pending task can still be answered: the asking console's own wait (the login
// dialog gives up after 10 s, the configuration sheet after 60 s, the initialisation wizard
// after its steps, about 215 s). An answer after that reaches nobody, so the task goes.
std::chrono::seconds PendingLifetime(std::uint32_t dwKind);

class CPendingTasks {
 public:
  explicit CPendingTasks(INasNotifier& notifier) : m_notifier(notifier) {}
  CPendingTasks(const CPendingTasks&) = delete;
  CPendingTasks& operator=(const CPendingTasks&) = delete;

  using Clock = std::chrono::steady_clock;

  // Keeps a copy of a login, configuration or initialisation task (its packet already
  // checked by the reader). It replaces a pending task of the same kind, server and
  // console: that console no longer waits for the older one. False (nothing kept) when the
  // list is full.
  bool Add(const ipc::T_NAS_TASK& task, Clock::time_point now = Clock::now());

  // An answer of a server that is in the table. By dwUpdateMask: exactly 1 is a login
  // answer, bit 0x2000 initialisation progress, anything else a configuration answer. A
  // login answer's packet part is rewritten before it is sent (see the .cpp).
  void MatchAnswer(T_NAS_DATA& record);

  // The server announced a changed state: its first configuration task is complete.
  void CompleteConfig(const char* pszHostId);

  std::size_t Count() const;

 private:
  struct CPending {
    ipc::T_NAS_TASK task;
    Clock::time_point tExpires;
  };
  // Drops tasks nobody waits for any more; caller holds m_pendingLock.
  void ExpireLocked(Clock::time_point now);
  static void Erase(std::vector<CPending>& list, std::vector<CPending>::iterator it);

  void MatchLogin(T_NAS_DATA& record);
  void MatchInit(T_NAS_DATA& record);
  void MatchConfig(T_NAS_DATA& record);

  INasNotifier& m_notifier;
  // The pending-task lock. Taken inside the table lock and the scan-list lock; Notify
  // (the client lock) is called while it is held.
  mutable std::mutex m_pendingLock;
  std::vector<CPending> m_vecPending;  // guarded by m_pendingLock, in arrival order
};

}  // namespace quorvix::service
