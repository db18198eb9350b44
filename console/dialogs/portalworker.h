// CPortalWorker: one call to a server's web portal on a thread of its own, so that the window that
// waits for it keeps painting. The window starts the call and gets `done` back on its own thread
// once the call has returned. The window (the context) owns the worker, whose destruction waits
// for a call still running; the call's objects must outlive the worker too.
//
//   m_worker.Start(this, [this] { m_nResult = m_pFlow->Upload(m_strPath); },
//                  [this] { OnUploadDone(); });
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace quorvix {

class CPortalWorker {
 public:
  CPortalWorker() = default;
  ~CPortalWorker() { Join(); }
  CPortalWorker(const CPortalWorker&) = delete;
  CPortalWorker& operator=(const CPortalWorker&) = delete;

  // Runs `work` on a new thread; then `done` on the thread of `context` (which owns this worker),
  // unless `context` is gone by then. False (nothing started) while a call runs.
  bool Start(QObject* context, std::function<void()> work, std::function<void()> done);
  // Whether a call runs (from Start until its work has returned).
  bool IsRunning() const { return m_bRunning; }
  // Waits for the thread of the last call to end.
  void Join();

 private:
  std::thread m_thread;
  std::atomic<bool> m_bRunning{false};
};

}  // namespace quorvix
