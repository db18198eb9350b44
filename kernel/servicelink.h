// SPDX-License-Identifier: GPL-3.0-or-later
// The console's end of the service protocol: it starts the service, connects both sockets with
// the fixed retry pattern, says hello, reads the service's records on a reader thread into a
// queue, hands them one by one to the kernel on a feedback thread, writes request records, and
// says goodbye. CNasKernel owns one and speaks through it (ConnectService, SendTask, ...).
//
// Threads: the reader thread only reads and queues; the feedback thread runs the dispatcher, and
// through it the kernel's handlers and the GUI callbacks. Requests may be sent from any thread.
// The queue is bounded: when the feedback thread falls kMaxQueuedFeedback records behind, the
// reader stops reading until it catches up. The service never waits for a console (it queues
// for each one, and keeps only the latest state of a server whose updates wait), so a console
// busy with its GUI costs the service nothing and a flood of server traffic cannot fill this
// process's memory.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ipc/pipeconnection.h"
#include "ipc/records.h"
#include "platform/event.h"
#include "platform/msgsocket.h"
#include "protocol/nasinfo.h"

namespace quorvix {

// The service program: QUORVIX_BEACONRY, else the installed one in the libexec directory,
// else the one beside the running program.
inline constexpr char kServiceProgramEnv[] = "QUORVIX_BEACONRY";
std::string ServiceProgramPath();

// How patiently the console connects. The defaults are the console's pattern: the service is
// launched, then up to 3 rounds of 3 attempts 1 s apart on the notification socket, launched
// again after each failed round; then up to 3 attempts 200 ms apart on the request socket.
// Records read and not yet handled that the reader thread keeps at most (about 2 MB).
inline constexpr std::size_t kMaxQueuedFeedback = 1024;

struct T_CONNECT_TIMING {
  int nRounds = 3;
  int nAttemptsPerRound = 3;
  std::chrono::milliseconds attemptDelay{1000};
  int nRequestAttempts = 3;
  std::chrono::milliseconds requestDelay{200};
  // Bound of the wait for each of the service's two control records, and of one request
  // write: a service that hangs does not hang the console.
  int nRecordTimeoutMs = 5000;
};

class CServiceLink {
 public:
  using Dispatcher = std::function<void(const ipc::T_NAS_FEEDBACK& record)>;
  using Launcher = std::function<void()>;
  using LostHandler = std::function<void()>;

  explicit CServiceLink(const T_CONNECT_TIMING& timing = {});
  ~CServiceLink();
  CServiceLink(const CServiceLink&) = delete;
  CServiceLink& operator=(const CServiceLink&) = delete;

  // Connects to the service in the runtime directory, launching it with `launch` before the
  // first attempt and after every failed round, checks the greeting {0, 0} and the record
  // {0, 1} (anything else stops the attempt cleanly: nothing stays open), sends the hello with
  // `title`, and starts the two threads; `dispatch` then gets every record on the feedback
  // thread, and `lost` (when given) is called there once when the service goes away under the
  // console, after every record it sent before. False when it could not connect (LastError()
  // says why).
  bool Connect(const std::string& title, Dispatcher dispatch, Launcher launch, LostHandler lost = {});

  // For the end of the console, from any thread: a Connect in progress gives up at once (its
  // waits for the service end), and every later Connect fails at once. Disconnect as usual.
  void AbortConnect();
  bool IsConnectAborted() const { return m_bAborted.load(); }

  // Goodbye, then both threads are stopped and joined and both connections closed. Not from
  // the feedback thread (it cannot join itself; it is then left to end on its own).
  void Disconnect();

  // Writes one task: the host id text when given, the packet built from pInfo when given (its
  // host id wins), the kind, this process's id, and for the hello the title. True when the
  // whole record was written.
  bool SendTask(uint32_t dwKind, const T_NAS_INFO* pInfo = nullptr, const char* pszHostId = nullptr);

  // Connected, and the service has not gone away since.
  bool IsConnected() const { return m_bConnected.load(); }
  std::string LastError() const;
  // The service's process (as the kernel saw it connect); 0 before the first connection.
  pid_t ServicePid() const { return m_servicePid.load(); }
  bool OnFeedbackThread() const { return std::this_thread::get_id() == m_feedbackId.load(); }

 private:
  void Reader();
  void Feedback();
  void Fail(const std::string& why);
  void CloseAll();

  const T_CONNECT_TIMING m_timing;
  std::string m_strTitle;
  Dispatcher m_dispatch;
  LostHandler m_lost;

  // AbortConnect: the flag, the event the retry waits end on, and the descriptor the waits for
  // the service's first records end on. Set once, never reset.
  std::atomic<bool> m_bAborted{false};
  platform::Event m_abort;
  platform::WakeFd m_abortWake;

  std::thread m_reader;
  std::thread m_feedback;
  std::atomic<std::thread::id> m_feedbackId{};
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bConnected{false};
  std::atomic<pid_t> m_servicePid{0};
  bool m_bRunning = false;  // threads started; touched only by Connect and Disconnect

  // Read only by the reader thread while it runs; opened and closed around it.
  ipc::PipeConnection m_notify;
  std::unique_ptr<platform::WakeFd> m_stopReader;

  // Lock order: none of these locks is held while another is taken.
  mutable std::mutex m_sendLock;  // guards m_request (writes and close)
  ipc::PipeConnection m_request;

  mutable std::mutex m_queueLock;  // guards m_queue and m_bLost; the reader waits for room under it
  std::deque<ipc::T_NAS_FEEDBACK> m_queue;
  bool m_bLost = false;  // the reader found the service gone; the feedback thread reports it
  std::condition_variable m_queueRoom;  // a record was taken, or the threads must stop
  platform::Event m_queueEvent;         // set when a record is queued or the thread must stop

  mutable std::mutex m_errorLock;  // guards m_strError
  std::string m_strError;
};

}  // namespace quorvix
