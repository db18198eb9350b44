// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the command-line console: the kernel, connected to the service (started when
// needed, as the desktop console does), and the kernel's callbacks turned into events a command
// can wait for with a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "kernel/naskernel.h"

namespace quorvix::cli {

using Clock = std::chrono::steady_clock;

class CCliSession {
 public:
  struct T_TASK_RESULT {
    int nResult = -1;
    std::string strHostId;
  };
  enum class ConfigOutcome { kUpdated, kRefused, kTimedOut, kServiceGone };
  // A notice of a running initialisation: NAS_INIT_* and the step it names.
  struct T_INIT_NOTICE {
    int nCode = -1;
    int nStep = 0;
  };

  explicit CCliSession(const std::string& strAppName, const T_CONNECT_TIMING& timing = {});
  ~CCliSession();
  CCliSession(const CCliSession&) = delete;
  CCliSession& operator=(const CCliSession&) = delete;

  // Connects (up to about 10 s). False when no service could be reached; `why` says why.
  bool Start(std::string* why);
  CNasKernel& kernel() { return m_kernel; }

  // Scans and waits for the service's "scan finished". False when it did not come by the
  // deadline (the list then holds what was found so far).
  bool ScanAndWait(Clock::time_point deadline);
  // Waits until the web portals of the listed servers have been probed (no status Unknown),
  // or of the one server `strHostId` when given, or the deadline.
  void WaitProbed(Clock::time_point deadline, const std::string& strHostId = {});
  // The login-check answer for the server, or nothing by the deadline.
  std::optional<T_TASK_RESULT> WaitTaskResult(const std::string& strHostId, Clock::time_point deadline);
  // After ApplyConfig: kRefused at the server's Update fail; kUpdated at an Updated of the server
  // for which `taken` holds (the announced record shows the change); kTimedOut at the deadline.
  ConfigOutcome WaitConfig(const std::string& strHostId, const std::function<bool()>& taken,
                           Clock::time_point deadline);
  // The initialisation notice after the first `seen` ones (counted from the session's start):
  // true with it in `out` and `seen` moved past it; false at the deadline or when the service
  // went away.
  bool WaitInitNotice(std::size_t& seen, T_INIT_NOTICE& out, Clock::time_point deadline);

 private:
  struct T_EVENT {
    int nEvent;
    std::string strHostId;
  };
  static void OnNasInfo(void* pUser, int nEvent, const std::string& strHostId);
  static void OnInit(void* pUser, int nCode, int nStep);
  static void OnTaskResult(void* pUser, int nResult, const std::string& strHostId, const std::string& strUser,
                           const std::string& strPassword);
  // Waits for the next event after `seen` (an index into the event log), or a time slice.
  bool WaitEvent(std::unique_lock<std::mutex>& lock, std::size_t seen, Clock::time_point deadline);

  CNasKernel m_kernel;
  std::string m_strAppName;

  std::mutex m_lock;  // guards the three logs; taken alone, never with the kernel's lock
  std::condition_variable m_changed;
  std::deque<T_EVENT> m_events;
  std::deque<T_TASK_RESULT> m_results;
  std::deque<T_INIT_NOTICE> m_inits;
};

}  // namespace quorvix::cli
