// SPDX-License-Identifier: GPL-3.0-or-later
#include "kernel/servicelink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "ipc/pipeclient.h"
#include "platform/exepath.h"
#include "platform/runtimedir.h"
#include "platform/trace.h"
#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/textfield.h"

#ifndef QUORVIX_LIBEXEC_DIR
#error "QUORVIX_LIBEXEC_DIR (the installed service's folder) comes from the build configuration"
#endif

namespace quorvix {
namespace {

constexpr char kServiceProgram[] = "beaconry";

// True only for a control record with this exact code; Connect uses it to tell the greeting {0, 0}
// and the request confirmation {0, 1} apart from any other record.
bool IsControl(const ipc::T_NAS_FEEDBACK& record, uint32_t dwCode) {
  return record.dwKind == ipc::kFeedbackControl && record.dwCode == dwCode;
}

}  // namespace

// A non-empty environment value wins and is not checked for existence. Otherwise the libexec copy
// is used when it is executable, then the copy beside the running program, which is not checked.
// When the running program's directory cannot be found, the libexec path is returned even though
// it failed the check.
std::string ServiceProgramPath() {
  if (const char* env = std::getenv(kServiceProgramEnv); env != nullptr && env[0] != '\0') return env;
  const std::string installed = std::string(QUORVIX_LIBEXEC_DIR) + "/" + kServiceProgram;
  if (::access(installed.c_str(), X_OK) == 0) return installed;
  std::string dir;
  if (platform::ExecutableDir(dir) == 0) return dir + "/" + kServiceProgram;
  return installed;
}

CServiceLink::CServiceLink(const T_CONNECT_TIMING& timing) : m_timing(timing) {}

// Disconnect covers both states: with threads running it says goodbye and joins them, otherwise it
// only closes the sockets.
CServiceLink::~CServiceLink() {
  Disconnect();
}

std::string CServiceLink::LastError() const {
  std::lock_guard lock(m_errorLock);
  return m_strError;
}

// Connect calls Fail({}) first, so LastError only ever describes the latest attempt.
void CServiceLink::Fail(const std::string& why) {
  std::lock_guard lock(m_errorLock);
  m_strError = why;
}

// The notification socket is closed without m_sendLock because every caller closes it while no
// reader thread runs. The request socket is closed under the lock, so a SendTask on another thread
// never writes to it while it is being closed.
void CServiceLink::CloseAll() {
  m_notify.Close();
  std::lock_guard lock(m_sendLock);
  m_request.Close();
}

// Each of the three ends a different wait. The flag stops relaunches and later Connects, the event
// ends retry delays, and the descriptor ends the reads of the first two records.
void CServiceLink::AbortConnect() {
  m_bAborted = true;
  m_abort.Set();
  m_abortWake.Signal();
}

bool CServiceLink::Connect(const std::string& title, Dispatcher dispatch, Launcher launch, LostHandler lost) {
  // A second Connect while the threads run ignores its arguments and only reports whether the link
  // is still up.
  if (m_bRunning) return m_bConnected.load();
  Fail({});
  if (m_bAborted) {
    Fail("the console is closing");
    return false;
  }
  m_strTitle = title;

  std::string dir, why;
  if (platform::RuntimeDir(dir, &why) != 0) {
    platform::Trace("[PipeClient] No runtime directory: %s", why.c_str());
    Fail("the runtime directory cannot be used: " + why);
    return false;
  }

  if (launch) launch();
  ipc::RetryPlan plan;
  // With the defaults, 3 rounds of 3 attempts give 9 attempts on the notification socket, 1 s
  // apart.
  plan.attempts = m_timing.nRounds * m_timing.nAttemptsPerRound;
  plan.delay = m_timing.attemptDelay;
  plan.beforeAttempt = [](int) { platform::Trace("[PipeClient] Try to connect to server."); };
  // Relaunches whenever the failure count is a multiple of the round size (3, 6, ... with the
  // defaults), unless the console is closing.
  plan.afterFailure = [&](int nFailures, int) {
    if (m_timing.nAttemptsPerRound > 0 && nFailures % m_timing.nAttemptsPerRound == 0 && launch &&
        !m_bAborted)
      launch();
  };
  plan.cancel = &m_abort;
  int rc = ipc::ConnectNotification(dir, plan, m_notify);
  // An abort may surface as -ECANCELED or as any other failure once the flag is set; both are
  // reported as the console closing rather than as a missing service.
  if (rc == -ECANCELED || (rc != 0 && m_bAborted)) {
    platform::Trace("[PipeClient] Connecting given up: the console is closing.");
    Fail("the console is closing");
    CloseAll();
    return false;
  }
  if (rc != 0) {
    platform::Trace("[PipeClient] Can not connect to server.");
    Fail(rc == ipc::kServiceOfOtherUser ? "the service in " + dir + " runs as another user"
                                        : "no service answered in " + dir + " (" + std::strerror(-rc) + ")");
    return false;
  }

  ipc::T_NAS_FEEDBACK record;
  // The wait is bounded by nRecordTimeoutMs and also ends as soon as AbortConnect signals
  // m_abortWake.
  rc = m_notify.ReadFeedback(record, m_timing.nRecordTimeoutMs, m_abortWake.get());
  if (rc != 0 || !IsControl(record, ipc::kControlGreeting)) {
    // The service always greets first; anything else is not a service we can speak to.
    platform::Trace("[PipeClient] No greeting from the server (%d).", rc);
    Fail("the service did not greet");
    CloseAll();
    return false;
  }

  // The request socket is tried only after the greeting, with its own plan: 3 attempts 200 ms
  // apart by default, and no relaunch.
  ipc::RetryPlan requestPlan;
  requestPlan.attempts = m_timing.nRequestAttempts;
  requestPlan.delay = m_timing.requestDelay;
  requestPlan.cancel = &m_abort;
  ipc::PipeConnection request;
  rc = ipc::ConnectRequest(dir, requestPlan, request);
  if (rc != 0) {
    platform::Trace("[PipeClient] Can not connect to the request pipe (%d).", rc);
    Fail("the service's request socket cannot be reached");
    CloseAll();
    return false;
  }
  if (request.pid() != m_notify.pid()) {
    // Two services answered the two sockets; requests would go where no answers come from.
    platform::Trace("[PipeClient] The two pipes lead to different processes (%d, %d).",
                    static_cast<int>(m_notify.pid()), static_cast<int>(request.pid()));
    Fail("the service's two sockets lead to different processes");
    CloseAll();
    return false;
  }
  {
    std::lock_guard lock(m_sendLock);
    // Installed under m_sendLock because SendTask and CloseAll on other threads take the same
    // lock.
    m_request = std::move(request);
  }

  rc = m_notify.ReadFeedback(record, m_timing.nRecordTimeoutMs, m_abortWake.get());
  if (rc != 0 || !IsControl(record, ipc::kControlRequestConnected)) {
    // Without the hello the service never addresses this console: leave it disconnected.
    platform::Trace("[PipeClient] The server did not confirm the request pipe (%d).", rc);
    Fail("the service did not confirm the connection");
    CloseAll();
    return false;
  }
  // SendTask adds m_strTitle to this hello.
  if (!SendTask(ipc::kTaskHello)) {
    Fail("the hello could not be sent");
    CloseAll();
    return false;
  }

  // Callbacks, a fresh stop descriptor and an emptied queue are in place before either thread
  // starts, because the reader waits on m_stopReader and the feedback thread calls m_dispatch and
  // m_lost. A new WakeFd per connection keeps a signal left from the last Disconnect from ending
  // the new reader.
  m_servicePid = m_notify.pid();
  m_dispatch = std::move(dispatch);
  m_lost = std::move(lost);
  m_stopReader = std::make_unique<platform::WakeFd>();
  {
    std::lock_guard lock(m_queueLock);
    m_queue.clear();
    m_bLost = false;
  }
  m_queueEvent.Reset();
  m_bStop = false;
  m_bConnected = true;
  m_feedback = std::thread(&CServiceLink::Feedback, this);
  m_reader = std::thread(&CServiceLink::Reader, this);
  m_bRunning = true;
  return true;
}

void CServiceLink::Disconnect() {
  if (!m_bRunning) {
    CloseAll();
    return;
  }
  // Sent while the request socket is still open; a failed goodbye does not stop the shutdown.
  SendTask(ipc::kTaskGoodbye);
  {
    // Under the queue lock: a reader that waits for room cannot miss it.
    std::lock_guard lock(m_queueLock);
    m_bStop = true;
  }
  m_queueRoom.notify_all();
  // Each signal ends a different wait: m_queueRoom for a reader waiting for room, m_stopReader for
  // a reader blocked in ReadFeedback, and m_queueEvent for the feedback thread on an empty queue.
  m_stopReader->Signal();
  m_queueEvent.Set();
  if (m_reader.joinable()) m_reader.join();
  if (m_feedback.joinable()) {
    // A handler on the feedback thread cannot join its own thread. The thread is detached instead
    // and leaves its loop because m_bStop is set.
    if (OnFeedbackThread()) {
      platform::Trace("[PipeClient] Disconnect called on the feedback thread; it ends by itself.");
      m_feedback.detach();
    } else {
      m_feedback.join();
    }
  }
  // With the id cleared, OnFeedbackThread is false for every thread afterwards.
  m_feedbackId = std::thread::id();
  m_bConnected = false;
  m_bRunning = false;
  CloseAll();
}

bool CServiceLink::SendTask(uint32_t dwKind, const T_NAS_INFO* pInfo, const char* pszHostId) {
  ipc::T_NAS_TASK task = ipc::MakeTask(dwKind, ::getpid());
  // The packet's host id, written below, overwrites this text when pInfo is also given.
  if (pszHostId != nullptr) ipc::SetHostId(task.szHostId, pszHostId);
  if (pInfo != nullptr) {
    OwnedPacket packet;
    const int rc = BuildPacket(packet.addr(), 512, pInfo);
    // A negative BuildPacket result or a failed SetTaskPacket drops the task before anything is
    // written.
    if (rc < 0 || ipc::SetTaskPacket(task, {packet.get(), static_cast<std::size_t>(packet.length())}) != 0) {
      platform::Trace("[PipeClient] Cannot build the packet of a task of kind %u: %s", dwKind,
                      ProtocolErrorText(rc));
      return false;
    }
    ipc::SetHostId(task.szHostId, ReadTextField(pInfo->szHostId));
  }
  if (dwKind == ipc::kTaskHello) ipc::SetHelloTitleUtf8(task, m_strTitle);
  int rc;
  {
    std::lock_guard lock(m_sendLock);
    // Holding the lock keeps tasks from different threads from interleaving. The write is bounded
    // by nRecordTimeoutMs.
    rc = m_request.WriteTask(task, m_timing.nRecordTimeoutMs);
  }
  // The record may hold a password: wipe the copy on the stack.
  explicit_bzero(&task, sizeof task);
  if (rc != 0) {
    platform::Trace("[PipeClient] Writing a task of kind %u failed: %d", dwKind, rc);
    return false;
  }
  return true;
}

void CServiceLink::Reader() {
  const int wake = m_stopReader->get();
  for (;;) {
    ipc::T_NAS_FEEDBACK record;
    // No time-out: only a record, an error or m_stopReader ends this wait.
    const int rc = m_notify.ReadFeedback(record, -1, wake);
    if (rc == 0) {
      {
        // A full queue stops the reading: the service keeps what follows meanwhile, and of a
        // flood of updates only each server's latest state, instead of this process's memory.
        std::unique_lock lock(m_queueLock);
        m_queueRoom.wait(lock, [this] { return m_bStop.load() || m_queue.size() < kMaxQueuedFeedback; });
        // A stop that arrives while waiting for room drops the record just read.
        if (m_bStop.load()) return;
        m_queue.push_back(record);
      }
      m_queueEvent.Set();
      continue;
    }
    // A malformed record is skipped and reading goes on; the connection stays up.
    if (rc == ipc::kRecordUnknownKind || rc == ipc::kRecordWrongSize) {
      platform::Trace("[PipeClient] Dropped a record that is not one of ours (%d).", rc);
      continue;
    }
    // No loss is reported for a stop that Disconnect asked for.
    if (rc == -ECANCELED) return;  // Disconnect
    platform::Trace("Error occurred while reading from the client: %d", -rc);
    Fail("the service closed the connection");
    // IsConnected turns false at once, before the feedback thread reports the loss. Shutdown ends
    // the socket's use, and the later CloseAll closes it.
    m_bConnected = false;
    m_notify.Shutdown();
    {
      // Behind every record already queued, so the console hears of the loss last.
      std::lock_guard lock(m_queueLock);
      m_bLost = true;
    }
    m_queueEvent.Set();
    return;
  }
}

void CServiceLink::Feedback() {
  // Disconnect compares against this id to avoid joining the feedback thread from itself.
  m_feedbackId = std::this_thread::get_id();
  while (!m_bStop.load()) {
    // Reset before looking, so a record queued in between sets the event again.
    m_queueEvent.Reset();
    std::optional<ipc::T_NAS_FEEDBACK> record;
    bool bLost = false;
    {
      std::lock_guard lock(m_queueLock);
      if (!m_queue.empty()) {
        record = m_queue.front();
        m_queue.pop_front();
      } else if (m_bLost) {
        bLost = true;
        m_bLost = false;  // once per connection: the reader has ended
      }
    }
    // Notified after the lock is released; it wakes a reader blocked on a full queue.
    if (record) m_queueRoom.notify_one();
    if (bLost) {
      // The queue is checked before the loss flag, so m_lost runs after every queued record. The
      // loop then waits for Disconnect to set m_bStop.
      if (m_lost) m_lost();
      continue;
    }
    if (!record) {
      if (!m_bStop.load()) m_queueEvent.Wait();
      continue;
    }
    // Runs without m_queueLock held, so the reader keeps queueing while a handler works.
    m_dispatch(*record);
  }
}

}  // namespace quorvix
